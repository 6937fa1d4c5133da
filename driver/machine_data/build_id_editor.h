// The Build ID editor: the text of BuildId.
#pragma once

#include "uefi/base.h"

// Retypes the Build ID (a 55-character slot at the start of the 112-byte
// BuildId; its last two bytes are left alone). Results as EditTextField.
EFI_STATUS EditBuildId();
