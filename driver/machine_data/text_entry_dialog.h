// The pop-up in which the user retypes one text field of a setup variable.
#pragma once

#include "uefi/base.h"

// Shows Title, the field's current value and (with AllowClear) the hint that
// a single blank clears it, and lets the user type at most MaxLen - 1
// characters through the platform's SetupDialogProtocol.
//
// Buffer is the field: MaxLen characters, terminator included. Its current
// value is read only within those MaxLen characters (a field without a
// terminator shows its first MaxLen - 1). When the user confirms a non-empty
// entry, all MaxLen characters are rewritten: zeros for a single blank,
// otherwise the typed text (its first MaxLen - 1 characters) followed by
// zeros. Otherwise Buffer is left as it was.
//
// Returns the status of the dialog (EFI_SUCCESS when the user confirmed,
// typed or not), or before anything is shown:
//   EFI_BAD_BUFFER_SIZE    null Title
//   EFI_INVALID_PARAMETER  null Buffer or MaxLen 0
//   EFI_NOT_FOUND          no dialog protocol, or a text of the pop-up missing
//   EFI_OUT_OF_RESOURCES   a working buffer could not be had
EFI_STATUS TextEntryDialog(CHAR16 *Buffer, UINT16 MaxLen, const CHAR16 *Title, BOOLEAN AllowClear);
