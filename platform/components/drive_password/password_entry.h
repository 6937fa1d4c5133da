// One drive password read through PasswordDialogProtocol (masked), as the
// drive takes it: 1 to 32 printable ASCII characters in 32 bytes,
// zero-filled. The dialog takes up to kDrivePasswordEntryMax characters, so
// that a password that does not fit is refused in words rather than cut.
// What was typed is wiped before it is freed.
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr UINT16 kDrivePasswordEntryMax = 64;

enum class DrivePasswordEntry : UINT8 {
  Read,       // *Out holds the password
  Cancelled,  // Esc: nothing said
  Refused,    // said in a pop-up ("...", "Nothing was changed.")
  NoDialog,   // no password dialog to ask with: said in a pop-up
};

// Shows Title and the LineCount Lines and reads the password into Out
// (kDrivePasswordSize bytes, all 0 unless Read).
DrivePasswordEntry ReadDrivePassword(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines,
                                     UINT8 LineCount, UINT8 *Out);

}  // namespace platform
