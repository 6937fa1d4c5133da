// A DialogPresenter that draws the dialogs of the SetupDialogProtocol
// stand-in on the system console and reads the user's keys from ConIn, as
// the companion driver does in firmware.
//
// Pop-up: the box is centred with the title on its frame, the lines inside
// and the buttons on the last row. Left/Right (or Tab) move between buttons,
// Enter chooses the selected one, Esc dismisses the box (EFI_ABORTED).
// Text entry: the lines, then an input field; printable characters are
// echoed up to the limit, Backspace removes the last one, Enter confirms,
// Esc dismisses (EFI_ABORTED). Hint lines are drawn in their own colour.
#pragma once

#include "platform/components/dialog/setup_dialog.h"

namespace platform {

// Sets a console presenter on Instance, drawing on SystemTable's ConOut and
// reading its ConIn. EFI_OUT_OF_RESOURCES when its state cannot be had;
// EFI_INVALID_PARAMETER without an instance or a console.
EFI_STATUS UseConsolePresenter(SetupDialogInstance *Instance, EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
