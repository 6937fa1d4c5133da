// Freestanding frames standing for the driver's own code (see reset_test.cpp).
#include "uefi/system_table.h"
// Built freestanding here, so these headers are checked as the driver sees them.
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/smbios.h"

extern "C" {

volatile UINT32 gDriverFrameAfterExit;

EFI_STATUS EFIAPI DriverFrameReset(EFI_SYSTEM_TABLE *SystemTable, volatile UINT32 *Reached) {
  static const CHAR16 kData[] = u"OK";
  SystemTable->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, sizeof(kData), kData);
  *Reached = 1;
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI DriverFrameEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SystemTable->BootServices->Exit(ImageHandle, EFI_ABORTED, 0, nullptr);
  gDriverFrameAfterExit = 1;
  return EFI_SUCCESS;
}
}
