// The platform's side of Setup's Display Language form. Its two questions,
// "Select Language" and "Select Keyboard Layout", have no
// handler in the Setup driver; the platform serves them through the
// callback registry, where it registers their handlers when Setup is about
// to be used (at the installation of SetupInfoReadyProtocol):
//   - a language picked (browser action CHANGED) becomes PlatformLang at
//     once, so the browser shows that language; a discard, which the browser
//     reports as CHANGED with the old value, puts the old one back;
//   - from the first pick on, the platform keeps the choice in force: at
//     every start it sets PlatformLang to the language that Setup saved
//     (VO_SetupLanguage byte 0), because firmware that does not list that
//     language in PlatformLangCodes puts PlatformLang back to its own
//     default at each boot. Until then PlatformLang stays as the firmware
//     (or whoever set it) left it;
//   - the keyboard layout that Setup saved (byte 1) is the layout in force,
//     read at start and after each save.
// Defaults (F9) are left to the form: the handlers answer the DEFAULT_*
// actions with EFI_UNSUPPORTED and every other action with EFI_SUCCESS.
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kSetupLanguageCount = 14;

// Applies the saved language when a choice is in force and arms the
// registration of both handlers in the callback registry at the first
// installation of SetupInfoReadyProtocol. Once per boot, after the setup
// variables exist. EFI_OUT_OF_RESOURCES when the state cannot be
// allocated, else the status of arming the notification.
EFI_STATUS InstallSetupLanguage(EFI_SYSTEM_TABLE *SystemTable);

// The keyboard layout in force (an option value of "Select Keyboard
// Layout"); 0 before InstallSetupLanguage.
UINT8 ActiveKeyboardLayout();

}  // namespace platform
