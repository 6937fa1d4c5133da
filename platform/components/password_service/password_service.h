// The platform password service (PasswordServiceProtocol) for "AdminPW" and
// "PowerOnPW".
//
// No password is kept in the clear: each one is stored as a fresh 16-byte
// salt and a PBKDF2-HMAC-SHA256 hash of its UCS-2 bytes, in the
// non-volatile, boot-services-only variable "PasswordStore" (GUID
// kPasswordStoreGuid), read at install; a damaged or forged store fails
// closed (password_store.h), and a record of fewer rounds than the floor
// (kPasswordHashIterations) matches nothing. Checks compare hashes in
// constant time. Three wrong tries in one boot, of any password through any
// slot (CheckPassword, the old password of ReplacePassword, CheckAnyPassword),
// make every later try fail unchecked until the next reset, with a message
// through PasswordDialogProtocol. RemovePassword removes only a password the
// caller has proven (checked right, or set) in this boot. New, replaced and removed passwords stay pending in the
// service's record until ApplyPendingChanges commits (writes the variable) or discards them; GetPasswordInfo and
// CheckPassword see the pending state.
//
// The policy of VO_SecurityOptions is read at every SetPassword and
// ReplacePassword and refused with EFI_SECURITY_VIOLATION. QueryWriteAccess
// follows the machine-data gate: 1 answers EFI_SUCCESS, 0
// EFI_ALREADY_STARTED (both allow edits), no gate EFI_NOT_READY; a write
// lock (SetPasswordWriteLock) answers EFI_WRITE_PROTECTED. Every slot that
// takes a PasswordHandle checks that it is one GetPasswordInfo handed out in
// this boot. Every buffer that held password material is wiped.
#pragma once

#include "uefi/platform/password_service_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr EFI_GUID kPasswordStoreGuid = {0x4f6c2e1a, 0x93b7, 0x4d25, {0xa1, 0x6e, 0x5b, 0x0c, 0x7d, 0x38, 0xe2, 0x91}};
// PBKDF2 rounds of a new password; each stored password keeps its own count.
constexpr UINT32 kPasswordHashIterations = 100000;
constexpr UINT8 kPasswordTriesPerBoot = 3;

// The message shown when a try is refused because the tries are used up.
constexpr const CHAR16 *kPasswordTriesExhaustedTitle = u"Password";
constexpr const CHAR16 *kPasswordTriesExhaustedLine1 = u"Three wrong passwords were entered.";
constexpr const CHAR16 *kPasswordTriesExhaustedLine2 = u"No password is accepted until the machine is restarted.";

// What ApplyPendingChanges has been asked to do since the install.
struct PasswordServiceActivity {
  UINTN Commits;
  UINTN Discards;
};

// Installs PasswordServiceProtocol on a new handle. Once per boot.
// EFI_OUT_OF_RESOURCES when the record cannot be allocated.
EFI_STATUS InstallPasswordService(EFI_SYSTEM_TABLE *SystemTable);

// Reads the activity of the service instance Service (the installed protocol).
// EFI_INVALID_PARAMETER for a null argument.
EFI_STATUS GetPasswordServiceActivity(const PasswordServiceProtocol *Service, PasswordServiceActivity *Activity);

// While Locked, QueryWriteAccess answers EFI_WRITE_PROTECTED and every edit
// is refused with it (a platform policy forbidding password changes now).
EFI_STATUS SetPasswordWriteLock(PasswordServiceProtocol *Service, BOOLEAN Locked);

// Rounds for passwords stored from now on (host tests, where the unoptimised
// build with sanitizers makes the default slow); the floor stored records
// must reach goes down with it, never up. EFI_INVALID_PARAMETER for 0.
EFI_STATUS SetPasswordHashIterations(PasswordServiceProtocol *Service, UINT32 Iterations);

// One try of Text (TextSize bytes) against every password that is set, for
// the power-on prompt, where either password is accepted; counted as one
// try. *Administrator (when given) tells whether it was "AdminPW".
BOOLEAN CheckAnyPassword(PasswordServiceProtocol *Service, const CHAR16 *Text, UINTN TextSize, BOOLEAN *Administrator);

// Tries left in this boot before every try is refused (0 to 3).
UINTN PasswordTriesLeft(const PasswordServiceProtocol *Service);

}  // namespace platform
