#include "platform/components/support/setup_ready_notify.h"

#include "uefi/platform/setup_info_ready_protocol.h"

namespace platform {

EFI_STATUS NotifyOnSetupInfoReady(EFI_BOOT_SERVICES *BootServices, EFI_EVENT_NOTIFY Notify, VOID *Context,
                                  EFI_EVENT *Event, VOID **Registration) {
  EFI_STATUS status = BootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, Context, Event);
  if (EFI_ERROR(status)) return status;
  status = BootServices->RegisterProtocolNotify(&kSetupInfoReadyProtocolGuid, *Event, Registration);
  if (EFI_ERROR(status)) BootServices->CloseEvent(*Event);
  return status;
}

}  // namespace platform
