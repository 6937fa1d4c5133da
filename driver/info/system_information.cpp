// Placeholder until the System Information fill is built: the event is
// closed and no line is located.
#include "driver/info/system_information.h"

#include "driver/core/globals.h"

VOID EFIAPI FillSystemInformation(EFI_EVENT Event, VOID *Context) { gDriver.BootServices->CloseEvent(Event); }

EFI_STATUS EFIAPI LocateInfoString(UINT32 Id, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  if (HiiHandle == nullptr || StringId == nullptr || Id > 114) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}
