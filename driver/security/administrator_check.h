// The Administrator password check before the security settings are restored.
#pragma once

#include "uefi/base.h"

// Reads the one-byte SmcInProgress variable into *Value. EFI_NOT_FOUND sets
// it to 0; a variable with the runtime-access attribute (writable from the
// OS) sets it to 0 and answers EFI_SECURITY_VIOLATION; any other error
// leaves it as it was. Returns the read's status.
EFI_STATUS ReadSmcInProgress(UINT8 *Value);

// TRUE lets the restore go on: a System Management Command is in progress,
// no password service or no Administrator password, or the password entered
// is the Administrator password (accepted alert). FALSE after a cancel
// (nothing shown), a wrong entry (rejected alert, "Invalid Password"), a
// failed dialog ("Invalid Password") or a password state that cannot be read
// or a missing password dialog (nothing shown).
BOOLEAN ConfirmAdministrator();
