// Telling the platform that a password came or went.
#pragma once

#include "uefi/base.h"

// PasswordPresenceChanged (Name, Installed) of PasswordNotifyProtocol;
// nothing when the protocol is absent.
VOID NotifyPasswordPresence(const CHAR16 *Name, UINT8 Installed);
