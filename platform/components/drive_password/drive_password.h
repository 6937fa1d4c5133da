// Security > Hard Drive Utilities > Diskward: the drive passwords of the
// machine's drives, served by the platform through the callback registry
// over DriveSecurityProtocol (uefi/platform/drive_security_protocol.h).
//
// At power-on the platform unlocks the drives that came up locked
// (drive_unlock.h). At each installation of SetupInfoReadyProtocol it lists the
// drives in "Select a Drive" (drive_list.h) and writes VO_Diskward, the
// bytes the conditions of "Diskward Security Options" read, for the first
// drive with the feature: +0 the feature, +1 enabled (a User password set),
// +2 frozen, +3 locked or out of tries (either: the state cannot be changed
// now), +8 a Master password set; +9 "Automatic Diskward", +10 and +11 are
// 0. Without DriveSecurityProtocol (real firmware, whose disks have no drive
// security) or without such a drive, VO_Diskward is all 0 and the forms
// hide every drive-password entry. Choosing a drive in the list (CHANGING)
// makes it the drive of the options; the bytes are written to the variable
// and to the browser's pending data, so the page shows that drive at once.
//
// The actions (CHANGING) read passwords through PasswordDialogProtocol
// (masked; every entry wiped and freed) and change the selected drive:
//   "Set Diskward Master Password"    (the current Master password first, when one is set)
//   "Change Diskward Master Password" (current, new, confirmation)
//   "Enable Diskward"                 (new User password, confirmation)
//   "Change Diskward User Password"   (current, new, confirmation)
//   "Disable Diskward"                (the User or the Master password)
// A password is 1 to 32 printable ASCII characters. Refusals each say why in
// a pop-up and change nothing: an empty or too long password, other
// characters, a confirmation that differs, a wrong current password (with
// the tries the drive has left), no tries left, a frozen or locked drive.
// After each action the bytes follow the drive's new state.
//
// "Automatic Diskward" and its "Continue" would make the
// BIOS keep a drive's User password to unlock it; this platform keeps no
// password, so turning it on is refused with a pop-up and the box stays
// clear. No drive here was given Automatic Diskward elsewhere (+10 is 0), so
// "Continue" is never shown.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kDiskwardSize = 12;

// Registers the handlers and arms the list and VO_Diskward at the
// platform's signal. Once per boot; a failure holds nothing and registers
// nothing.
EFI_STATUS InstallDrivePassword(EFI_SYSTEM_TABLE *SystemTable);

// The handlers as registered (tests call them directly).
EFI_STATUS EFIAPI DrivePasswordActionHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI DriveSelectHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI AutomaticDiskwardHandler(HandlerArgs *Args);

}  // namespace platform
