// Stand-in for the platform's PasswordNotifyProtocol, and the keeper of the
// password-presence bytes the Security forms test.
//
// SetupMiscMemFlags (5 bytes, volatile): byte 0 = 1 lets the user change
// settings (this platform asks for no password on entering Setup, so it is
// always 1), byte 1 = an Administrator password is set, byte 2 = a Power-On
// password is set. PwDisplay (2 bytes, volatile): byte 0 / byte 1 = 1 gray
// the Administrator / Power-On actions while the password service refuses
// edits (QueryWriteAccess).
//
// The Setup driver writes those variables as zeros when it starts; this
// component writes them from the password service's state each time
// SetupInfoReadyProtocol is installed (the platform's "Setup is ready"
// signal, after the driver started). PasswordPresenceChanged updates byte 1
// or 2 in the variable and in the form browser's pending copy, so the form
// shows "Change" at once and the next save carries the change (and commits
// the pending password with it).
#pragma once

#include "uefi/platform/password_notify_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs the protocol and arms the SetupInfoReadyProtocol notification.
EFI_STATUS InstallPasswordNotify(EFI_SYSTEM_TABLE *SystemTable);

// Writes the presence bytes from the password service now.
VOID RefreshPasswordPresence(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
