#include "platform/components/platform_setup/platform_setup.h"

#include "platform/components/support/memory.h"

namespace platform {

EFI_STATUS InstallPlatformSetup(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PlatformSetupProtocol *protocol = static_cast<PlatformSetupProtocol *>(AllocateZeroed(bs, sizeof(*protocol)));
  if (protocol == nullptr) return EFI_OUT_OF_RESOURCES;
  protocol->Revision = kPlatformSetupProtocolRevision;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(&handle, &kPlatformSetupProtocolGuid, EFI_NATIVE_INTERFACE, protocol);
  if (EFI_ERROR(status)) bs->FreePool(protocol);
  return status;
}

}  // namespace platform
