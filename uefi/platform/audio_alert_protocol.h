// AudioAlertProtocol: the platform's sounds for an accepted and a rejected
// password. Callers do not look at the results.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kAudioAlertProtocolGuid = {
    0xb4e3e727, 0xa140, 0x4f8e, {0xbc, 0xd5, 0x2d, 0x71, 0xd3, 0xdd, 0x52, 0x41}};

struct AudioAlertProtocol {
  // Slot 0.
  EFI_STATUS(EFIAPI *SignalRejected)(VOID);
  // Slot 1.
  EFI_STATUS(EFIAPI *SignalAccepted)(VOID);
};
static_assert(sizeof(AudioAlertProtocol) == 16);
static_assert(offsetof(AudioAlertProtocol, SignalAccepted) == 8);
