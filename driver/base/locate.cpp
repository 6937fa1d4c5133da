#include "driver/base/locate.h"

#include "driver/base/services.h"

VOID *LocateInterface(const EFI_GUID *ProtocolGuid) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(gServices.BootServices->LocateProtocol(ProtocolGuid, nullptr, &protocol))) return nullptr;
  return protocol;
}
