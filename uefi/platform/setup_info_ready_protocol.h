// SetupInfoReadyProtocol: installed by the platform once the facts shown on
// the System Information pages can be read. Consumers watch its installation;
// each installation is a new signal. It carries a revision and nothing to call.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kSetupInfoReadyProtocolGuid = {
    0x769ecfd6, 0xaa42, 0x4de4, {0x84, 0x1c, 0xe7, 0x74, 0xb7, 0x9d, 0x55, 0xbd}};

constexpr UINT32 kSetupInfoReadyProtocolRevision = 0x00010000;

struct SetupInfoReadyProtocol {
  UINT32 Revision;
  UINT32 Reserved;
};
static_assert(sizeof(SetupInfoReadyProtocol) == 8);
