// The request record every call into SetupDefaultsProtocol carries.
#pragma once

#include "uefi/platform/setup_defaults_protocol.h"

// Zeroes *Request, makes the shared entry (gDriver.DefaultsEntry) hold kind 4
// and zeros, then sets EntryCount to 1 and points Entries at that entry.
// Called right before every protocol call. A null Request is ignored.
VOID InitDefaultsRequest(DefaultsRequest *Request);
