// GetMachineDataGate takes no argument, so it reaches the gate through the
// one pointer that InstallMachineDataGate sets; each install (each boot on
// the host) replaces it.
#include "platform/components/machine_data_gate/machine_data_gate.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {
namespace {

struct MachineDataGate {
  MachineDataGateProtocol Protocol;
  UINT8 Gate;
};

MachineDataGate *gMachineDataGate = nullptr;

UINT8 EFIAPI GetMachineDataGate() { return gMachineDataGate != nullptr ? gMachineDataGate->Gate : 0; }

}  // namespace

EFI_STATUS InstallMachineDataGate(EFI_SYSTEM_TABLE *SystemTable, UINT8 Gate) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  MachineDataGate *gate = static_cast<MachineDataGate *>(AllocateZeroed(bs, sizeof(MachineDataGate)));
  if (gate == nullptr) return EFI_OUT_OF_RESOURCES;
  gate->Protocol.GetMachineDataGate = GetMachineDataGate;
  gate->Gate = Gate;

  EFI_STATUS status = InstallInstance(bs, nullptr, &kMachineDataGateProtocolGuid, &gate->Protocol, gate);
  if (EFI_ERROR(status)) return status;
  gMachineDataGate = gate;
  return EFI_SUCCESS;
}

EFI_STATUS SetMachineDataGate(UINT8 Gate) {
  if (gMachineDataGate == nullptr) return EFI_NOT_STARTED;
  gMachineDataGate->Gate = Gate;
  return EFI_SUCCESS;
}

}  // namespace platform
