/*
 * Publishes a protocol whose record has its revision set and every other byte left as allocated.
 * The record is filled in before InstallInstance makes it visible to others, and the caller gets
 * InstallInstance's own status back.
 */
#include "platform/components/platform_setup/platform_setup.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {

EFI_STATUS InstallPlatformSetup(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PlatformSetupProtocol *protocol = static_cast<PlatformSetupProtocol *>(AllocateZeroed(bs, sizeof(*protocol)));
  if (protocol == nullptr) return EFI_OUT_OF_RESOURCES;
  protocol->Revision = kPlatformSetupProtocolRevision;
  return InstallInstance(bs, nullptr, &kPlatformSetupProtocolGuid, protocol, protocol);
}

}  // namespace platform
