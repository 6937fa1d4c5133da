// GetPlatformFeatures takes no instance pointer, so it reaches the record
// through the one pointer that InstallPlatformFeature sets; each install
// (each boot on the host) replaces it.
#include "platform/components/platform_feature/platform_feature.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {
namespace {

struct PlatformFeature {
  PlatformFeatureProtocol Protocol;
  UINT8 Record[kPlatformFeatureRecordSize];
};

PlatformFeature *gPlatformFeature = nullptr;

EFI_STATUS EFIAPI GetPlatformFeatures(UINT8 *Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  if (gPlatformFeature == nullptr) return EFI_NOT_STARTED;
  CopyBytes(Record, gPlatformFeature->Record, kPlatformFeatureRecordSize);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InstallPlatformFeature(EFI_SYSTEM_TABLE *SystemTable, const UINT8 *Record) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PlatformFeature *feature = static_cast<PlatformFeature *>(AllocateZeroed(bs, sizeof(PlatformFeature)));
  if (feature == nullptr) return EFI_OUT_OF_RESOURCES;
  feature->Protocol.GetPlatformFeatures = GetPlatformFeatures;
  CopyBytes(feature->Record, Record, kPlatformFeatureRecordSize);

  EFI_STATUS status = InstallInstance(bs, nullptr, &kPlatformFeatureProtocolGuid, &feature->Protocol, feature);
  if (EFI_ERROR(status)) return status;
  gPlatformFeature = feature;
  return EFI_SUCCESS;
}

}  // namespace platform
