#include "platform/components/support/protocol_instance.h"

namespace platform {

EFI_STATUS InstallInstance(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle, const EFI_GUID *Guid, VOID *Interface,
                           VOID *Instance) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = BootServices->InstallProtocolInterface(Handle != nullptr ? Handle : &handle, Guid,
                                                             EFI_NATIVE_INTERFACE, Interface);
  if (EFI_ERROR(status)) BootServices->FreePool(Instance);
  return status;
}

}  // namespace platform
