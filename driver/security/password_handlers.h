// Create and change flows of the two BIOS passwords.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI CreateAdminPasswordHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI CreatePowerOnPasswordHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI ChangeAdminPasswordHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI ChangePowerOnPasswordHandler(HandlerArgs *Args);
