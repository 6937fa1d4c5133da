// The opening of every platform component that serves Setup's questions:
// a whole system table, and the callback registry its handlers go into.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Checks SystemTable (and its boot and runtime services) and locates the
// callback registry into *Registry. EFI_INVALID_PARAMETER for a missing
// table or service, the locate's status when there is no registry.
EFI_STATUS LocateQuestionRegistry(EFI_SYSTEM_TABLE *SystemTable, CallbackRegistryProtocol **Registry);

}  // namespace platform
