#include "driver/base/locate.h"

#include "driver/core/globals.h"

VOID *LocateInterface(const EFI_GUID *ProtocolGuid) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(gDriver.BootServices->LocateProtocol(ProtocolGuid, nullptr, &protocol))) return nullptr;
  return protocol;
}
