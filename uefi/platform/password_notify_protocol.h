// PasswordNotifyProtocol: told when a BIOS password ("AdminPW",
// "PowerOnPW") has been created or removed, so that the platform can update
// what depends on the presence of a password.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPasswordNotifyProtocolGuid = {
    0x5cee1652, 0x7c4e, 0x4a1d, {0x8a, 0x77, 0x8a, 0x77, 0xbf, 0x5f, 0x1d, 0x2e}};

struct PasswordNotifyProtocol {
  // Slot 0 is reserved; it answers EFI_UNSUPPORTED.
  EFI_STATUS(EFIAPI *Reserved0)(VOID);
  // Slot 1. Installed is 1 after Name was created, 0 after it was removed.
  EFI_STATUS(EFIAPI *PasswordPresenceChanged)(const CHAR16 *Name, UINT8 Installed);
};
static_assert(sizeof(PasswordNotifyProtocol) == 16);
static_assert(offsetof(PasswordNotifyProtocol, PasswordPresenceChanged) == 8);
