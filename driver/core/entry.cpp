#include "driver/core/entry.h"

#include "driver/base/memory.h"
#include "driver/core/globals.h"
#include "uefi/platform/formset_handle_protocol.h"

DriverGlobals gDriver;

namespace {

// No formset is registered yet: every GUID answers null.
EFI_HII_HANDLE EFIAPI GetFormsetHiiHandle(const EFI_GUID *FormsetGuid) { return nullptr; }

const FormsetHandleProtocol kFormsetHandleProtocol = {GetFormsetHiiHandle};

}  // namespace

extern "C" EFI_STATUS EFIAPI SetupDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  MemZero(&gDriver, sizeof(gDriver));
  gDriver.ImageHandle = ImageHandle;
  gDriver.SystemTable = SystemTable;
  gDriver.BootServices = SystemTable->BootServices;
  gDriver.RuntimeServices = SystemTable->RuntimeServices;

  EFI_HANDLE handle = nullptr;
  gDriver.BootServices->InstallMultipleProtocolInterfaces(
      &handle, &kFormsetHandleProtocolGuid, const_cast<FormsetHandleProtocol *>(&kFormsetHandleProtocol), nullptr);
  return EFI_SUCCESS;
}
