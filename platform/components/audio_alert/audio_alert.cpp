/*
 * Counts alert requests by kind and passes each one to an optional sounder callback. The
 * protocol's functions take no arguments, so they, like the boot alert, find the instance through
 * gInstance, which InstallAudioAlert sets once the protocol is installed. Until then Sound answers
 * EFI_NOT_READY and counts nothing.
 */
#include "platform/components/audio_alert/audio_alert.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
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

EFI_STATUS Sound(AudioSound sound) {
  AudioAlertInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  switch (sound) {
    case kSoundRejected: ++instance->Activity.Rejected; break;
    case kSoundAccepted: ++instance->Activity.Accepted; break;
    case kSoundBoot: ++instance->Activity.Boot; break;
  }
  // The sounder is optional and returns nothing, so EFI_SUCCESS means the request was counted, not
  // that it was heard.
  if (instance->Sounder != nullptr) instance->Sounder(instance->SounderContext, sound);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalRejected() { return Sound(kSoundRejected); }
EFI_STATUS EFIAPI SignalAccepted() { return Sound(kSoundAccepted); }

}  // namespace

EFI_STATUS InstallAudioAlert(EFI_BOOT_SERVICES *BootServices, AudioAlertInstance **Instance) {
  if (BootServices == nullptr) return EFI_INVALID_PARAMETER;
  AudioAlertInstance *instance =
      static_cast<AudioAlertInstance *>(AllocateZeroed(BootServices, sizeof(AudioAlertInstance)));
  if (instance == nullptr) return EFI_OUT_OF_RESOURCES;
  // Filled in before InstallInstance, because callers can find the protocol as soon as it is
  // installed.
  instance->Protocol.SignalRejected = SignalRejected;
  instance->Protocol.SignalAccepted = SignalAccepted;
  instance->Signature = kSignature;
  EFI_STATUS status = InstallInstance(BootServices, nullptr, &kAudioAlertProtocolGuid, instance, instance);
  if (EFI_ERROR(status)) return status;
  // Set only on success, so a failed install leaves an earlier instance in use.
  gInstance = instance;
  if (Instance != nullptr) *Instance = instance;
  return EFI_SUCCESS;
}

AudioAlertInstance *AudioAlertFromProtocol(AudioAlertProtocol *Protocol) {
  return InstanceFromInterface<AudioAlertInstance>(Protocol, kSignature);
}

VOID SetAudioSounder(AudioAlertInstance *Instance, AudioSounder Sounder, VOID *Context) {
  if (Instance == nullptr) return;
  // A null Sounder silences alerts while counting goes on. Context is handed back on each call, so
  // it must stay valid while the sounder is set.
  Instance->Sounder = Sounder;
  Instance->SounderContext = Context;
}

AudioAlertActivity GetAudioAlertActivity(const AudioAlertInstance *Instance) {
  return Instance != nullptr ? Instance->Activity : AudioAlertActivity{0, 0, 0};
}

BOOLEAN AudioAlertsOn(const UINT8 *Bytes, UINTN Size) {
  // The present byte has the higher index, so this one check covers both reads: Size 1 is off,
  // Size 2 is enough.
  if (Bytes == nullptr || Size <= kAudioAlertPresentByte) return FALSE;
  return Bytes[kAudioAlertOnByte] != 0 && Bytes[kAudioAlertPresentByte] != 0 ? TRUE : FALSE;
}

BOOLEAN SoundBootAlert(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->RuntimeServices == nullptr) return FALSE;
  // The forms' store is two bytes; a platform may keep more after them.
  UINT8 bytes[16] = {};
  // In: the buffer's capacity; out: the bytes stored. A variable over 16 bytes fails with
  // EFI_BUFFER_TOO_SMALL and so counts as off.
  UINTN size = sizeof(bytes);
  if (SystemTable->RuntimeServices->GetVariable(u"VO_AudioAlert", &kSetupVariableGuid, nullptr, &size, bytes) !=
          EFI_SUCCESS ||
      !AudioAlertsOn(bytes, size)) {
    return FALSE;
  }
  return Sound(kSoundBoot) == EFI_SUCCESS ? TRUE : FALSE;
}

}  // namespace platform
