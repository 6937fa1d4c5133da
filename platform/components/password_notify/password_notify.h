// Stand-in for the platform's PasswordNotifyProtocol, the keeper of the
// password-presence bytes the Security forms test, and the platform's
// password prompts (password_prompts.h).
//
// SetupMiscMemFlags (5 bytes, volatile): byte 0 = 1 lets the user change
// settings, 0 gives the restricted Setup the forms describe; byte 1 = an
// Administrator password is set, byte 2 = a Power-On password is set.
// PwDisplay (2 bytes, volatile): byte 0 / byte 1 = 1 gray the Administrator /
// Power-On actions while the password service refuses edits
// (QueryWriteAccess).
//
// The Setup driver writes those variables as zeros when it starts; this
// component writes them from the password service's state each time
// SetupInfoReadyProtocol is installed (the platform's "Setup is ready"
// signal, after the driver started). At the first such signal of a boot it
// decides the access to Setup (AskSetupAccess) unless the platform decided
// it before: full without an Administrator password, or when the power-on
// prompt already took it; otherwise it asks for it, and Esc or three wrong
// tries give the restricted Setup. Byte 0 is 1 only for full access. (The
// notification runs at TPL_CALLBACK; a platform whose console cannot wait
// for keys there asks first and sets the result with GrantSetupAccess, as
// the companion driver does.)
// PasswordPresenceChanged updates byte 1 or 2 in the variable and in the
// browser's pending copy, so the form shows "Change" at once and the next
// save commits the password.
#pragma once

#include "platform/components/password_notify/password_prompts.h"
#include "uefi/platform/password_notify_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs the protocol and arms the SetupInfoReadyProtocol notification.
EFI_STATUS InstallPasswordNotify(EFI_SYSTEM_TABLE *SystemTable);

// Writes the presence bytes from the password service now.
VOID RefreshPasswordPresence(EFI_SYSTEM_TABLE *SystemTable);

// The access to Setup decided in this boot (kSetupAccessUndecided before the
// "ready" signal or without an install), and setting it ahead of the signal
// (the power-on prompt, when it took the Administrator password).
SetupAccess CurrentSetupAccess();
VOID GrantSetupAccess(SetupAccess Access);

}  // namespace platform
