/*
 * Counts accepted and rejected alerts and passes each one to an optional sounder. The signal
 * functions take no instance argument, so both go through Sound, which finds its state in
 * gInstance; InstallAudioAlert must therefore succeed first. Callers attach a sounder and read the
 * counts through the instance pointer.
 */
#include "platform/components/audio_alert/audio_alert.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {

struct AudioAlertInstance {
  AudioAlertProtocol Protocol;  // first, so the interface pointer is the instance
  UINT64 Signature;
  AudioAlertActivity Activity;
  AudioSounder Sounder;
  VOID *SounderContext;
};

namespace {

constexpr UINT64 kSignature = 0x4F445541u;  // "AUDO"

AudioAlertInstance *gInstance = nullptr;

// Counts before sounding, so an alert is recorded even with no sounder set; before an install it
// returns EFI_NOT_READY.
EFI_STATUS Sound(BOOLEAN accepted) {
  AudioAlertInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  if (accepted) {
    ++instance->Activity.Accepted;
  } else {
    ++instance->Activity.Rejected;
  }
  if (instance->Sounder != nullptr) instance->Sounder(instance->SounderContext, accepted);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalRejected() { return Sound(FALSE); }
EFI_STATUS EFIAPI SignalAccepted() { return Sound(TRUE); }

}  // namespace

EFI_STATUS InstallAudioAlert(EFI_BOOT_SERVICES *BootServices, AudioAlertInstance **Instance) {
  if (BootServices == nullptr) return EFI_INVALID_PARAMETER;
  AudioAlertInstance *instance =
      static_cast<AudioAlertInstance *>(AllocateZeroed(BootServices, sizeof(AudioAlertInstance)));
  if (instance == nullptr) return EFI_OUT_OF_RESOURCES;
  instance->Protocol.SignalRejected = SignalRejected;
  instance->Protocol.SignalAccepted = SignalAccepted;
  instance->Signature = kSignature;
  EFI_STATUS status = InstallInstance(BootServices, nullptr, &kAudioAlertProtocolGuid, instance, instance);
  if (EFI_ERROR(status)) return status;
  // Set only once the install has succeeded, so a failed one leaves the earlier instance in use; a
  // later success redirects the signals to the new one.
  gInstance = instance;
  if (Instance != nullptr) *Instance = instance;
  return EFI_SUCCESS;
}

AudioAlertInstance *AudioAlertFromProtocol(AudioAlertProtocol *Protocol) {
  return InstanceFromInterface<AudioAlertInstance>(Protocol, kSignature);
}

// Context is stored as given and must stay valid while the sounder is set; a null Sounder silences
// alerts but counting goes on.
VOID SetAudioSounder(AudioAlertInstance *Instance, AudioSounder Sounder, VOID *Context) {
  if (Instance == nullptr) return;
  Instance->Sounder = Sounder;
  Instance->SounderContext = Context;
}

AudioAlertActivity GetAudioAlertActivity(const AudioAlertInstance *Instance) {
  return Instance != nullptr ? Instance->Activity : AudioAlertActivity{0, 0};
}

}  // namespace platform
