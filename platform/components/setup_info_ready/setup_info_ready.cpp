/*
 * Allocates a zeroed record, sets its revision and installs it; nothing is kept here between
 * calls, so each call makes its own record.
 */
#include "platform/components/setup_info_ready/setup_info_ready.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {

EFI_STATUS InstallSetupInfoReady(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  SetupInfoReadyProtocol *protocol = static_cast<SetupInfoReadyProtocol *>(AllocateZeroed(bs, sizeof(*protocol)));
  if (protocol == nullptr) return EFI_OUT_OF_RESOURCES;
  protocol->Revision = kSetupInfoReadyProtocolRevision;
  // The protocol is the whole record, so one pointer serves as both interface and record.
  return InstallInstance(bs, nullptr, &kSetupInfoReadyProtocolGuid, protocol, protocol);
}

}  // namespace platform
