// Boot settings mirrored into CMOS.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI OptionRomPolicyHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI FastBootHandler(HandlerArgs *Args);
// Returns EFI_SUCCESS even when the exit protocol is absent or withholds its consent.
EFI_STATUS EFIAPI OptionRomManagementHandler(HandlerArgs *Args);
