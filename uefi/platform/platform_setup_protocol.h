// PlatformSetupProtocol: installed by the platform when its Setup support is
// ready. Consumers only locate it; it carries a revision and nothing to call.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kPlatformSetupProtocolGuid = {
    0x2303a642, 0x7ccc, 0x4ac4, {0xba, 0x62, 0x85, 0x5f, 0xd4, 0x42, 0xfd, 0x39}};

constexpr UINT32 kPlatformSetupProtocolRevision = 0x00010000;

struct PlatformSetupProtocol {
  UINT32 Revision;
  UINT32 Reserved;
};
static_assert(sizeof(PlatformSetupProtocol) == 8);
