// Writes one byte of a buffer varstore into the form browser's pending
// (not yet saved) copy, as a platform component does to make an open form
// follow what it changed: EFI_FORM_BROWSER2_PROTOCOL.BrowserCallback with a
// one-element configuration string.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Offset is below 256 (two hex digits); a browser that shows no form holding
// the varstore ignores the write. Nothing is written without a browser.
VOID SetBrowserPendingByte(EFI_BOOT_SERVICES *BootServices, const EFI_GUID *Guid, const CHAR16 *Name, UINTN Offset,
                           UINT8 Value);

}  // namespace platform
