// The machine-data gate (MachineDataGateProtocol).
#pragma once

#include "uefi/platform/machine_data_gate_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs MachineDataGateProtocol on a new handle, answering Gate until
// SetMachineDataGate changes it. Once per boot. EFI_OUT_OF_RESOURCES when
// the record cannot be allocated.
EFI_STATUS InstallMachineDataGate(EFI_SYSTEM_TABLE *SystemTable, UINT8 Gate);

// Changes the byte the gate answers from now on: the password service closes
// the gate when it commits a change that locks machine data. EFI_NOT_STARTED
// before InstallMachineDataGate.
EFI_STATUS SetMachineDataGate(UINT8 Gate);

}  // namespace platform
