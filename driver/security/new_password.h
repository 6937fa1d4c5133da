// A new password and its confirmation, asked for the same way by the create
// and change flows.
#pragma once

#include "driver/security/entered_password.h"

// Locates the password service and the password dialog and checks that a
// password may be written now. A missing protocol: the locate status; edits
// refused by the service: EFI_WRITE_PROTECTED.
EFI_STATUS OpenPasswordEdit(PasswordServiceProtocol **Service, PasswordDialogProtocol **Dialog);

struct NewPassword {
  EnteredPassword Entry;
  EnteredPassword Confirmation;

  // Wipes and frees both entries.
  VOID Release();
};

// ReadPassword (Title, 1, [the shared text PromptId], 1, 32) into
// New->Entry, then the same with 448 "Please re-enter your password to
// confirm" into New->Confirmation (both released first). An error of the
// first read is returned before the second is asked; the prompt texts are
// freed before it returns.
EFI_STATUS ReadNewPassword(PasswordDialogProtocol *Dialog, const CHAR16 *Title, UINT16 PromptId, NewPassword *New);

// TRUE when both entries hold text and the texts are the same.
BOOLEAN NewPasswordConfirmed(const NewPassword *New);
