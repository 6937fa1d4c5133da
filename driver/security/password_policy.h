// The list of password rules in force, shown when the password service
// refuses a password for policy reasons.
#pragma once

#include "uefi/platform/password_dialog_protocol.h"

// Reads the stored VO_SecurityOptions and lists through Dialog the two
// header lines, the minimum length and each rule the policy sets. Shows
// nothing when the variable cannot be read.
VOID ShowPasswordPolicy(PasswordDialogProtocol *Dialog);
