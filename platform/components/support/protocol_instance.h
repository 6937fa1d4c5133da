// The instance record of a stand-in: installing its protocol, and finding
// the record again from the protocol pointer.
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Installs Interface (the protocol held in the pool record Instance) under
// Guid on *Handle, or on a new handle when Handle is null. When that fails,
// Instance is freed and the failure is returned; on success the caller keeps
// the record.
EFI_STATUS InstallInstance(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle, const EFI_GUID *Guid, VOID *Interface,
                           VOID *Instance);

// The instance record that starts with the protocol at Interface, when its
// Signature field holds Signature; null otherwise and for a null Interface.
template <typename Instance, typename Protocol>
Instance *InstanceFromInterface(Protocol *Interface, UINT64 Signature) {
  Instance *instance = static_cast<Instance *>(const_cast<VOID *>(static_cast<const VOID *>(Interface)));
  return instance != nullptr && instance->Signature == Signature ? instance : nullptr;
}

}  // namespace platform
