// PlatformFeatureProtocol: the platform's description of what this machine
// has, as a 32-byte feature record. The Setup driver maps it into the
// PlatformSupport flag variable that its forms test.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPlatformFeatureProtocolGuid = {
    0xa1b8cf93, 0xf8c0, 0x440f, {0xaf, 0x50, 0x52, 0xec, 0x4c, 0xf2, 0xa4, 0x2e}};

// Size of the record that GetPlatformFeatures fills.
constexpr UINTN kPlatformFeatureRecordSize = 32;

struct PlatformFeatureProtocol {
  // Fills kPlatformFeatureRecordSize bytes at Record (caller's memory).
  // EFI_INVALID_PARAMETER for a null Record; the bytes are valid only after
  // EFI_SUCCESS.
  EFI_STATUS(EFIAPI *GetPlatformFeatures)(UINT8 *Record);
};
static_assert(sizeof(PlatformFeatureProtocol) == 8);
