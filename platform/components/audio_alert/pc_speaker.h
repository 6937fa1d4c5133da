// An AudioSounder for x86 machines with a PC speaker (QEMU's among them):
// programmable interval timer channel 2 (ports 0x43, 0x42) gated through
// port 0x61. A high short tone for accepted, a low longer one for rejected,
// a middle one for the boot alert.
// Only for firmware: it touches I/O ports.
#pragma once

#include "platform/components/audio_alert/audio_alert.h"

namespace platform {

// Sets the PC speaker as Instance's sounder; it waits with BootServices->Stall.
VOID UsePcSpeaker(AudioAlertInstance *Instance, EFI_BOOT_SERVICES *BootServices);

}  // namespace platform
