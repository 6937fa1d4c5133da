// The platform's submit path on real firmware: what SetupExitProtocol's
// PrepareExit calls to have the form browser's pending changes saved.
#pragma once

#include "uefi/system_table.h"

// Context is the EFI_SYSTEM_TABLE. For every buffer varstore that the forms
// in the HII database declare and the browser's open formset holds, the
// browser's pending copy (BrowserCallback, RetrieveData) is handed to the
// routing protocol's RouteConfig under the varstore's header, with the device
// path of the package list's driver handle, as the browser's own save does.
// Each varstore (GUID and name) is routed once. EFI_NOT_READY when the
// browser holds none of them (no formset open), the first RouteConfig
// failure otherwise, EFI_OUT_OF_RESOURCES when memory runs out.
EFI_STATUS EFIAPI SubmitFirmwareBrowser(VOID *Context);
