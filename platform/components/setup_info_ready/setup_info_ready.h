// SetupInfoReadyProtocol: the platform's signal that the System Information
// facts can be read. A platform installs it after the Setup driver has
// started; every call is a new installation, and so a new signal to those
// who watch the protocol.
#pragma once

#include "uefi/platform/setup_info_ready_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs SetupInfoReadyProtocol on a new handle (a pool record carrying the
// revision). EFI_OUT_OF_RESOURCES when the record cannot be allocated, else
// the status of the installation.
EFI_STATUS InstallSetupInfoReady(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
