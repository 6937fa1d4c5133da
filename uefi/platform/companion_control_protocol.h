// CompanionControlProtocol: produced by the companion driver that carries the
// platform components on real firmware, so that the launcher can ask for the
// steps a platform takes after the Setup driver has started.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kCompanionControlProtocolGuid = {
    0x8976107f, 0x3828, 0x430f, {0x94, 0xa4, 0x54, 0x05, 0x85, 0x46, 0xcd, 0xca}};

struct CompanionControlProtocol {
  // Installs SetupInfoReadyProtocol, once per boot: the platform's signal
  // that the System Information facts can be read. EFI_ALREADY_STARTED when
  // it was installed before; otherwise the status of the installation.
  EFI_STATUS(EFIAPI *SignalSetupInfoReady)(CompanionControlProtocol *This);
};
static_assert(sizeof(CompanionControlProtocol) == 8);
