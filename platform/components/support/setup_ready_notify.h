// The platform's "Setup is about to be shown" signal (the installation of
// SetupInfoReadyProtocol), as the components that prepare Setup's pages and
// questions wait for it.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Creates *Event to run Notify with Context at each installation of
// SetupInfoReadyProtocol, and registers it. On failure nothing is left open
// and the create's or the registration's status is returned.
EFI_STATUS NotifyOnSetupInfoReady(EFI_BOOT_SERVICES *BootServices, EFI_EVENT_NOTIFY Notify, VOID *Context,
                                  EFI_EVENT *Event, VOID **Registration);

}  // namespace platform
