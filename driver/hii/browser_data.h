// The form browser's pending (not yet saved) copy of a varstore.
#pragma once

#include "uefi/base.h"

// Talks to the form browser (located on first use and kept) about the
// varstore VarstoreGuid / VarstoreName.
// With Results: hands the configuration elements in Results to the browser
// as the varstore's new pending value; returns Results on success.
// Without Results: returns the browser's pending elements for the varstore as
// a new pool text (caller frees; an empty text when the browser holds
// nothing for it).
// Null when the browser is absent or refuses.
CHAR16 *ExchangeBrowserData(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, CHAR16 *Results);

// Writes the browser's pending elements of the varstore into Buffer (Size
// bytes, the varstore's full size) at their offsets; bytes no element covers
// keep what Buffer held. TRUE when the routing protocol converted them.
BOOLEAN GetBrowserVarstore(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, UINTN Size, UINT8 *Buffer);

// Makes the Size bytes of Buffer the browser's pending value of the whole
// varstore. TRUE when the browser accepted them.
BOOLEAN SetBrowserVarstore(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, UINTN Size, const UINT8 *Buffer);
