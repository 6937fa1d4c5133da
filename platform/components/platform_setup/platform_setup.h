// PlatformSetupProtocol: the platform's signal that its Setup support is ready.
#pragma once

#include "uefi/platform/platform_setup_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs PlatformSetupProtocol on a new handle (a pool record carrying the
// revision). EFI_OUT_OF_RESOURCES when the record cannot be allocated, else
// the status of the installation.
EFI_STATUS InstallPlatformSetup(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
