// Advanced > System Options > "Configure Storage Controller for RAID": the
// checkbox is a byte of the volatile SetupMemFlags, which the Setup driver
// writes at every start from the storage controller's mode in HddOptions
// byte 0 (2: RAID). The platform keeps the saved choice there: after each save (browser action SUBMITTED, with the
// saved value) it writes 2 for RAID and 1 (AHCI) otherwise, so the
// controller starts in that mode at the next start and the checkbox shows
// it again. Other browser actions change nothing.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINT8 kStorageModeAhci = 1;
constexpr UINT8 kStorageModeRaid = 2;

// Registers the handler with the callback registry (installed before).
EFI_STATUS InstallStorageMode(EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS EFIAPI StorageRaidHandler(HandlerArgs *Args);

}  // namespace platform
