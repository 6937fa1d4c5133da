// The platform feature record service (PlatformFeatureProtocol).
#pragma once

#include "uefi/platform/platform_feature_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs PlatformFeatureProtocol on a new handle; GetPlatformFeatures then
// answers a copy of the kPlatformFeatureRecordSize bytes at Record, taken now.
// Once per boot. EFI_INVALID_PARAMETER for a null argument,
// EFI_OUT_OF_RESOURCES when the record cannot be allocated.
EFI_STATUS InstallPlatformFeature(EFI_SYSTEM_TABLE *SystemTable, const UINT8 *Record);

}  // namespace platform
