// The launcher's boot menu: the firmware's boot options (BootOrder, the
// active ones that are not hidden), all of them (Boot Menu, F9) or those
// whose device path goes through a network interface (Network Boot, F12).
// Enter on one makes it BootNext and resets, so the firmware's boot manager
// starts it; Esc goes back. The Administrator password is asked for first
// when the Security settings want it for that path (through the companion).
#pragma once

#include "uefi/platform/companion_control_protocol.h"
#include "uefi/system_table.h"

namespace launcher {

enum class BootMenuKind { All, Network };

// Returns the note the launcher's menu shows afterwards, or null.
const CHAR16 *RunBootMenu(EFI_SYSTEM_TABLE *SystemTable, CompanionControlProtocol *Companion, BootMenuKind Kind);

}  // namespace launcher
