/*
 * Plays each alert as one square-wave tone and blocks until it ends. UsePcSpeaker registers Sound
 * with the boot services as its context, which Sound casts back to reach Stall.
 */
#include "platform/components/audio_alert/pc_speaker.h"

namespace platform {
namespace {

constexpr UINT32 kTimerHz = 1193182;

inline VOID Out8(UINT16 port, UINT8 value) { __asm__ __volatile__("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline UINT8 In8(UINT16 port) {
  UINT8 value;
  __asm__ __volatile__("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

VOID Tone(EFI_BOOT_SERVICES *bs, UINT32 hertz, UINTN milliseconds) {
  // The divisor must fit the two bytes written below, so hertz must be at least 19. For 440 it is
  // 2711 (0x0A97), sent as 0x97, then 0x0A.
  UINT32 divisor = kTimerHz / hertz;
  Out8(0x43, 0xB6);  // channel 2, low then high byte, square wave
  Out8(0x42, static_cast<UINT8>(divisor));
  Out8(0x42, static_cast<UINT8>(divisor >> 8));
  Out8(0x61, In8(0x61) | 0x03);  // gate and speaker on
  // Stall counts in microseconds.
  bs->Stall(milliseconds * 1000);
  Out8(0x61, In8(0x61) & 0xFC);
}

VOID Sound(VOID *Context, AudioSound Sound) {
  EFI_BOOT_SERVICES *bs = static_cast<EFI_BOOT_SERVICES *>(Context);
  switch (Sound) {
    case kSoundAccepted: Tone(bs, 1760, 80); break;
    case kSoundRejected: Tone(bs, 440, 300); break;
    case kSoundBoot: Tone(bs, 880, 120); break;
  }
}

}  // namespace

VOID UsePcSpeaker(AudioAlertInstance *Instance, EFI_BOOT_SERVICES *BootServices) {
  if (Instance == nullptr || BootServices == nullptr) return;
  SetAudioSounder(Instance, Sound, BootServices);
}

}  // namespace platform
