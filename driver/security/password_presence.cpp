/*
 * Looks up the notify protocol afresh on each call, keeping no pointer, and forwards the name and
 * installed flag to it unchanged.
 */
#include "driver/security/password_presence.h"

#include "driver/core/globals.h"
#include "uefi/platform/password_notify_protocol.h"

VOID NotifyPasswordPresence(const CHAR16 *Name, UINT8 Installed) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(gDriver.BootServices->LocateProtocol(&kPasswordNotifyProtocolGuid, nullptr, &protocol)) ||
      protocol == nullptr) {
    return;
  }
  static_cast<PasswordNotifyProtocol *>(protocol)->PasswordPresenceChanged(Name, Installed);
}
