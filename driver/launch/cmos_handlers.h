// Boot settings mirrored into CMOS.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI OptionRomPolicyHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI FastBootHandler(HandlerArgs *Args);
// Returns EFI_SUCCESS even when the exit protocol is absent or withholds its consent.
EFI_STATUS EFIAPI OptionRomManagementHandler(HandlerArgs *Args);

// Sets the fast-boot flag from the stored VO_BootOptions (byte 2, set only
// for the value 1; a variable too short or absent counts as 0): the defaults
// actions write the variable behind the browser's back and restart, and
// early boot reads the flag before any callback could mirror it again.
VOID MirrorStoredFastBoot();
