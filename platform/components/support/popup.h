// Pop-up boxes and text entry of the platform's own handlers, through
// SetupDialogProtocol. Texts are the caller's; arrays of lines end with a
// null pointer.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Lines shown in one box at most; later ones are left out.
constexpr UINTN kPopupMaxLines = 12;

// Shows Title and Lines with one "OK" button. EFI_NOT_FOUND without the
// dialog protocol, EFI_OUT_OF_RESOURCES without memory (nothing shown).
EFI_STATUS ShowMessage(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines);

// Shows Title and Lines with "Yes" and "No", "No" selected first. TRUE only
// when the user chose "Yes".
BOOLEAN AskYesNo(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines);

// Shows Title and Lines and reads one line of at most MaxChars characters.
// EFI_SUCCESS with *Text a new pool string (the caller frees it; an empty
// string when nothing was typed); EFI_ABORTED for Esc; EFI_NOT_FOUND
// without the dialog protocol.
EFI_STATUS ReadTextLine(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines,
                        UINT16 MaxChars, CHAR16 **Text);

}  // namespace platform
