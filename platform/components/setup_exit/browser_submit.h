// A submit hook for PrepareExit made of UEFI protocols only, for any form
// browser: the browser's pending data of every buffer varstore it holds
// (EFI_FORM_BROWSER2_PROTOCOL.BrowserCallback) is routed to its driver
// (EFI_HII_CONFIG_ROUTING_PROTOCOL.RouteConfig) when it differs from the
// stored variable. The browser still counts the data as pending; the caller
// restarts the machine right after.
#pragma once

#include "platform/components/setup_exit/setup_exit.h"

namespace platform {

// Context is the EFI_SYSTEM_TABLE. EFI_SUCCESS when every changed varstore
// was saved (also when none changed); the first routing error otherwise;
// EFI_NOT_FOUND without the browser, the routing or the database protocol.
EFI_STATUS EFIAPI SubmitThroughBrowserCallback(VOID *Context);

}  // namespace platform
