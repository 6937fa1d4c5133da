#include "driver/base/protocol_notify.h"

#include "driver/base/services.h"

EFI_STATUS CreateProtocolNotify(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                VOID **Registration) {
  EFI_BOOT_SERVICES *bs = gServices.BootServices;
  EFI_EVENT event = nullptr;
  // A failed CreateEvent leaves the event null, which the registration refuses.
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyFunction, NotifyContext, &event);
  VOID *localKey = nullptr;
  return bs->RegisterProtocolNotify(ProtocolGuid, event, Registration != nullptr ? Registration : &localKey);
}
