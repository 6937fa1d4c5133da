// The firmware's Secure Boot keys and switch as the companion changes them:
// the key databases through time-based authenticated writes signed with the
// test key (the factory set is the firmware test template's), Secure Boot
// on or off through the firmware's switch variable SecureBootEnable.
#pragma once

#include "platform/components/secure_boot/secure_boot.h"

// The key store of this firmware; null when the firmware keeps no key
// databases (no SetupMode variable), where the platform's record alone
// stands for the keys. Secure Boot on or off needs the switch, which the
// firmware has while a PK is enrolled; Apply(Clear) gives
// EFI_ALREADY_STARTED when there were no keys to delete.
const platform::SecureBootKeyStore *FirmwareSecureBootKeys(EFI_SYSTEM_TABLE *SystemTable);
