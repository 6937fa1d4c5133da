#include "driver/core/entry.h"

#include "driver/base/memory.h"
#include "driver/core/globals.h"

DriverGlobals gDriver;

extern "C" EFI_STATUS EFIAPI SetupDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  MemZero(&gDriver, sizeof(gDriver));
  gDriver.ImageHandle = ImageHandle;
  gDriver.SystemTable = SystemTable;
  gDriver.BootServices = SystemTable->BootServices;
  gDriver.RuntimeServices = SystemTable->RuntimeServices;
  return EFI_SUCCESS;
}
