// Running a function when a protocol is installed.
#pragma once

#include "uefi/system_table.h"

// Creates an EVT_NOTIFY_SIGNAL event at TPL_CALLBACK for NotifyFunction and
// NotifyContext and registers it for installations of ProtocolGuid. The event
// is not signalled here, so the function runs only for installations that
// happen after the call. Registration receives the search key when given.
// Returns the status of RegisterProtocolNotify; the event is not returned.
EFI_STATUS CreateProtocolNotify(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                VOID **Registration);
