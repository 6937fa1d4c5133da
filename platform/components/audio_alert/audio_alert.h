// Stand-in for the platform's AudioAlertProtocol: counts the alerts it is
// asked for and, when a sounder is set, has it make the sound (setup-sim
// rings the terminal bell; firmware can drive the PC speaker).
#pragma once

#include "uefi/platform/audio_alert_protocol.h"
#include "uefi/system_table.h"

namespace platform {

struct AudioAlertActivity {
  UINTN Rejected;
  UINTN Accepted;
};

// Accepted is TRUE for the accepted sound, FALSE for the rejected one.
typedef VOID (*AudioSounder)(VOID *Context, BOOLEAN Accepted);

struct AudioAlertInstance;

EFI_STATUS InstallAudioAlert(EFI_BOOT_SERVICES *BootServices, AudioAlertInstance **Instance);
AudioAlertInstance *AudioAlertFromProtocol(AudioAlertProtocol *Protocol);
VOID SetAudioSounder(AudioAlertInstance *Instance, AudioSounder Sounder, VOID *Context);
AudioAlertActivity GetAudioAlertActivity(const AudioAlertInstance *Instance);

}  // namespace platform
