// The form browser's pending (not yet saved) copy of a buffer varstore, as
// the platform components see it: through
// EFI_FORM_BROWSER2_PROTOCOL.BrowserCallback, converted by the routing
// protocol's ConfigToBlock. A browser that shows no form holding the
// varstore has none.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Lays the browser's pending elements of the varstore over the Size bytes
// of Buffer (bytes no element covers keep what Buffer held). TRUE when the
// browser held the varstore and every element fell inside Buffer; FALSE
// leaves Buffer as it was.
BOOLEAN ReadBrowserPending(EFI_BOOT_SERVICES *BootServices, const EFI_GUID *Guid, const CHAR16 *Name, UINTN Size,
                           UINT8 *Buffer);

}  // namespace platform
