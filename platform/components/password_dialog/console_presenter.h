// A PasswordPresenter that draws the password dialogs on the system console
// and reads keys from ConIn, as the companion driver does in firmware. The
// entry field shows one '*' per character typed; nothing typed is echoed.
#pragma once

#include "platform/components/password_dialog/password_dialog.h"

namespace platform {

// Sets the console presenter on Instance. EFI_INVALID_PARAMETER without an
// instance or a console; EFI_OUT_OF_RESOURCES when its state cannot be had.
EFI_STATUS UsePasswordConsolePresenter(PasswordDialogInstance *Instance, EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
