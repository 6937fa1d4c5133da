// The accepted and rejected sounds of the Administrator password prompt.
#pragma once

#include "uefi/base.h"

// Makes sure AudioAlertProtocol and the VO_AudioAlert copy are at hand
// (each looked up once and kept). EFI_SUCCESS when both are; else the
// status of the lookup that failed.
EFI_STATUS LoadAudioAlert();

// Sound the alert when LoadAudioAlert succeeds and bytes 0 and 1 of the
// VO_AudioAlert copy are both non-zero (a shorter copy means alerts off).
VOID SignalAccepted();
VOID SignalRejected();
