// MachineDataGateProtocol: tells whether machine-unique data may be edited
// now. The byte is read at start (it shows "Set Machine Unique Data") and
// around the commit of pending password changes.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kMachineDataGateProtocolGuid = {
    0x7ec26682, 0x7fbc, 0x4e1b, {0xa2, 0xfd, 0x8f, 0x91, 0x31, 0xaf, 0xe4, 0x2e}};

struct MachineDataGateProtocol {
  // Returns the gate byte: 1 while machine-unique data may be edited, 0 when not.
  UINT8(EFIAPI *GetMachineDataGate)(VOID);
};
static_assert(sizeof(MachineDataGateProtocol) == 8);
