// PasswordServiceProtocol: the platform service that stores the BIOS
// passwords ("AdminPW", "PowerOnPW"), checks them against the password policy
// and holds every change as pending until ApplyPendingChanges commits or
// discards it. Texts are NUL-terminated UCS-2.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPasswordServiceProtocolGuid = {
    0xdc6fb3a7, 0x45c9, 0x6444, {0xfc, 0xde, 0x37, 0x9c, 0x56, 0xad, 0x38, 0x7b}};

// Filled by GetPasswordInfo for one password name. The first word is the
// handle the other slots take; the rest belongs to the service.
#pragma pack(push, 1)
struct PasswordInfo {
  UINT64 PasswordHandle;
  UINT8 ServiceData[180];
};
#pragma pack(pop)
static_assert(sizeof(PasswordInfo) == 188);

struct PasswordServiceProtocol;

// Slots the Setup driver does not call keep their place with this signature.
typedef EFI_STATUS(EFIAPI *PasswordServiceReservedSlot)(VOID);

struct PasswordServiceProtocol {
  // Slot 0. Stores Name's new password (pending). EFI_SECURITY_VIOLATION when
  // the policy is not met. Value points to a 64-bit value the caller sets to
  // 0xFFFFFFFF.
  EFI_STATUS(EFIAPI *SetPassword)(const CHAR16 *Name, const CHAR16 *NewText, UINT64 *Value);
  // Slot 1. Replaces a password (pending). EFI_SECURITY_VIOLATION: policy not
  // met; EFI_ACCESS_DENIED: OldText is not the password. Mode is 1.
  EFI_STATUS(EFIAPI *ReplacePassword)(UINT64 PasswordHandle, UINTN Mode, const CHAR16 *OldText,
                                      const CHAR16 *NewText);
  // Slot 2. TRUE when the password was removed (pending).
  BOOLEAN(EFIAPI *RemovePassword)(UINT64 PasswordHandle);
  // Slot 3. TRUE when Text (TextSize bytes) is the password. Mode is 1,
  // Reserved is null.
  BOOLEAN(EFIAPI *CheckPassword)(UINT64 PasswordHandle, UINTN Mode, VOID *Reserved, const CHAR16 *Text,
                                 UINTN TextSize);
  PasswordServiceReservedSlot Reserved4;
  PasswordServiceReservedSlot Reserved5;
  PasswordServiceReservedSlot Reserved6;
  // Slot 7. Fills Info (*InfoSize bytes, 188) for Name. EFI_SUCCESS with
  // *InstalledCount 1: the password is set; EFI_NOT_FOUND with 0: it is not.
  EFI_STATUS(EFIAPI *GetPasswordInfo)(const CHAR16 *Name, const CHAR16 *Text, UINTN *InfoSize, PasswordInfo *Info,
                                      UINT64 *InstalledCount);
  PasswordServiceReservedSlot Reserved8;
  PasswordServiceReservedSlot Reserved9;
  PasswordServiceReservedSlot Reserved10;
  PasswordServiceReservedSlot Reserved11;
  PasswordServiceReservedSlot Reserved12;
  // Slot 13. EFI_SUCCESS or EFI_ALREADY_STARTED: passwords may be edited now.
  EFI_STATUS(EFIAPI *QueryWriteAccess)(VOID);
  // Slot 14. Commit TRUE makes the pending changes permanent, FALSE drops
  // them. This is the protocol instance. Callers do not look at the result.
  EFI_STATUS(EFIAPI *ApplyPendingChanges)(BOOLEAN Commit, PasswordServiceProtocol *This);
};
static_assert(sizeof(PasswordServiceProtocol) == 15 * 8);
static_assert(offsetof(PasswordServiceProtocol, GetPasswordInfo) == 7 * 8);
static_assert(offsetof(PasswordServiceProtocol, QueryWriteAccess) == 13 * 8);
static_assert(offsetof(PasswordServiceProtocol, ApplyPendingChanges) == 14 * 8);
