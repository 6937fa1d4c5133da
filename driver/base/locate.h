// Finding a protocol interface.
#pragma once

#include "uefi/system_table.h"

// The first interface of ProtocolGuid that LocateProtocol finds, or null when
// there is none (also when the firmware answers success with a null one).
VOID *LocateInterface(const EFI_GUID *ProtocolGuid);
