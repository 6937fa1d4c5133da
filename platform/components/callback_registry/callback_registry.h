// The platform's question-handler registry (CallbackRegistryProtocol).
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs CallbackRegistryProtocol on a new handle, with an empty registry
// allocated from pool. Once per boot. EFI_OUT_OF_RESOURCES when the record
// cannot be allocated, else the status of the installation.
EFI_STATUS InstallCallbackRegistry(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
