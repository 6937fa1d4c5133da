// Stand-in for the platform's AudioAlertProtocol: counts the alerts it is
// asked for and, when a sounder is set, has it make the sound (setup-sim
// rings the terminal bell; firmware can drive the PC speaker). The platform
// sounds its own boot alert through the same instance (SoundBootAlert).
#pragma once

#include "uefi/platform/audio_alert_protocol.h"
#include "uefi/system_table.h"

namespace platform {

struct AudioAlertActivity {
  UINTN Rejected;
  UINTN Accepted;
  UINTN Boot;
};

enum AudioSound : UINT8 {
  kSoundRejected = 0,
  kSoundAccepted = 1,
  kSoundBoot = 2,  // "Audio Alerts During Boot": the start's alert
};

typedef VOID (*AudioSounder)(VOID *Context, AudioSound Sound);

struct AudioAlertInstance;

EFI_STATUS InstallAudioAlert(EFI_BOOT_SERVICES *BootServices, AudioAlertInstance **Instance);
AudioAlertInstance *AudioAlertFromProtocol(AudioAlertProtocol *Protocol);
VOID SetAudioSounder(AudioAlertInstance *Instance, AudioSounder Sounder, VOID *Context);
AudioAlertActivity GetAudioAlertActivity(const AudioAlertInstance *Instance);

// VO_AudioAlert: byte 0 is "Audio Alerts During Boot", byte 1 the
// platform's "this machine has audio" (the forms hide the box without it).
// Alerts are on when both are non-zero; a variable shorter than two bytes
// counts as off.
constexpr UINTN kAudioAlertOnByte = 0;
constexpr UINTN kAudioAlertPresentByte = 1;
BOOLEAN AudioAlertsOn(const UINT8 *Bytes, UINTN Size);

// At a start: the boot alert, when VO_AudioAlert has alerts on and the
// instance is installed. TRUE when it sounded.
BOOLEAN SoundBootAlert(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
