// At power-on, before Setup or anything else uses the drives: each drive
// that came up locked (Diskward enabled) is asked for, through the masked
// password dialog, until its User or Master password unlocks it, the drive
// has no tries left, or the user presses Esc. A drive left locked is said so;
// Setup then shows that its state cannot be changed. Without
// DriveSecurityProtocol (real firmware here) nothing is asked.
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr const CHAR16 *kDriveUnlockTitle = u"Diskward";

// EFI_SUCCESS whatever the drives answered (a locked drive does not stop
// the start); EFI_INVALID_PARAMETER without a system table.
EFI_STATUS UnlockDrives(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
