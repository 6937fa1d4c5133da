// VO_AudioAlert is outside input: only its first two bytes are looked at,
// and only when it has them.
#include "driver/security/audio_alert.h"

#include "driver/base/locate.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "uefi/platform/audio_alert_protocol.h"

namespace {

BOOLEAN AlertsOn() {
  // The load comes first because it fills the size tested next, and the size test guards the two
  // byte reads below.
  if (LoadAudioAlert() != EFI_SUCCESS || gDriver.AudioAlertSettingsSize < 2) return FALSE;
  const UINT8 *settings = static_cast<const UINT8 *>(gDriver.AudioAlertSettings);
  return settings[0] != 0 && settings[1] != 0 ? TRUE : FALSE;
}

}  // namespace

EFI_STATUS LoadAudioAlert() {
  if (gDriver.AudioAlert == nullptr) {
    gDriver.AudioAlert = static_cast<AudioAlertProtocol *>(LocateInterface(&kAudioAlertProtocolGuid));
    if (gDriver.AudioAlert == nullptr) return EFI_NOT_FOUND;
  }
  if (gDriver.AudioAlertSettings == nullptr) {
    VOID *copy = nullptr;
    UINTN size = 0;
    EFI_STATUS status = ReadVariableAlloc(u"VO_AudioAlert", &SetupVariableGuid, &copy, &size);
    if (EFI_ERROR(status)) return status;
    gDriver.AudioAlertSettings = copy;
    gDriver.AudioAlertSettingsSize = size;
  }
  return EFI_SUCCESS;
}

VOID SignalAccepted() {
  // AlertsOn has just run LoadAudioAlert successfully, so the protocol pointer is set here.
  if (AlertsOn()) gDriver.AudioAlert->SignalAccepted();
}

VOID SignalRejected() {
  if (AlertsOn()) gDriver.AudioAlert->SignalRejected();
}
