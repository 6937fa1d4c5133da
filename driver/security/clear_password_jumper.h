// The clear-password jumper check before a password is created.
#pragma once

#include "uefi/base.h"

// EFI_SUCCESS when a password may be created: the browser's pending
// VO_SecurityOptions could be read and the jumper is in place or ignored.
// The jumper removed while honoured shows the jumper box; that and an
// unreadable pending copy answer EFI_INVALID_PARAMETER.
EFI_STATUS CheckClearPasswordJumper();
