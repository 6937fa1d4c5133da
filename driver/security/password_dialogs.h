// The create and change flows of the two BIOS passwords ("AdminPW",
// "PowerOnPW"), with the jumper check before a creation and the policy list
// after a refusal. Each asks through PasswordDialogProtocol, hands the texts to
// PasswordServiceProtocol, marks a pending change in gDriver.PasswordsChanged
// and wipes every entered text before freeing it, on every path.
#pragma once

#include "uefi/platform/password_dialog_protocol.h"

// The clear-password jumper check before a password is created: EFI_SUCCESS
// when a password may be created, that is when the browser's pending
// VO_SecurityOptions could be read and the jumper is in place or ignored.
// The jumper removed while honoured shows the jumper box; that and an
// unreadable pending copy answer EFI_INVALID_PARAMETER.
EFI_STATUS CheckClearPasswordJumper();

// Asks for the new password twice and sets it. Missing protocols:
// EFI_NOT_FOUND; edits refused now: EFI_WRITE_PROTECTED; a password already
// set: EFI_ALREADY_STARTED (nothing shown); a dialog error or cancel: its
// status. Empty or different entries: a box and EFI_SUCCESS. Otherwise the
// status of SetPassword (the policy list after EFI_SECURITY_VIOLATION).
EFI_STATUS CreatePasswordDialog(const CHAR16 *Name);

// Asks for the old password and checks it, then for the new one twice; two
// empty entries remove the password. Statuses as for the create flow; a
// wrong old password shows "Invalid Password" and answers EFI_SUCCESS.
EFI_STATUS ChangePasswordDialog(const CHAR16 *Name);

// The list of password rules in force, shown when the password service
// refuses a password for policy reasons: through Dialog the two header
// lines, the minimum length and each rule the policy sets. Shows nothing
// when the stored VO_SecurityOptions cannot be read.
VOID ShowPasswordPolicy(PasswordDialogProtocol *Dialog);
