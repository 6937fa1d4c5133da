// Restore of the security settings to factory defaults.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI RestoreSecurityHandler(HandlerArgs *Args);
