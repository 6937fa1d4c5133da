// The form browser's pending (not yet saved) copy of a buffer varstore, as
// the platform components see it: through
// EFI_FORM_BROWSER2_PROTOCOL.BrowserCallback, converted by the routing
// protocol's ConfigToBlock. A browser that shows no form holding the
// varstore has none.
#pragma once

#include "uefi/protocol/form_browser2.h"
#include "uefi/system_table.h"

namespace platform {

// The browser's pending elements of the varstore, as BrowserCallback gives
// them ("OFFSET=...&WIDTH=...&VALUE=..."), in a pool string the caller
// frees, placed after Leading characters left for the caller's own text (a
// configuration header). EFI_NOT_FOUND when the browser holds none or
// reports more than 1 MiB; EFI_OUT_OF_RESOURCES.
EFI_STATUS ReadBrowserElements(EFI_BOOT_SERVICES *BootServices, EFI_FORM_BROWSER2_PROTOCOL *Browser,
                               const EFI_GUID *Guid, const CHAR16 *Name, UINTN Leading, CHAR16 **Text);

// Lays the browser's pending elements of the varstore over the Size bytes
// of Buffer (bytes no element covers keep what Buffer held). TRUE when the
// browser held the varstore and every element fell inside Buffer; FALSE
// leaves Buffer as it was.
BOOLEAN ReadBrowserPending(EFI_BOOT_SERVICES *BootServices, const EFI_GUID *Guid, const CHAR16 *Name, UINTN Size,
                           UINT8 *Buffer);

}  // namespace platform
