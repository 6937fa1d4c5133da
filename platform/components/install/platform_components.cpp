/*
 * Runs the platform component installs as one chain, in which each step after the first runs only
 * while status is still a success. The first error therefore passes through the remaining checks
 * to the return. Components installed before it stay installed.
 */
#include "platform/components/install/platform_components.h"

namespace platform {

EFI_STATUS InstallPlatformComponents(EFI_SYSTEM_TABLE *SystemTable, const PlatformConfig *Config) {
  if (SystemTable == nullptr || Config == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = InstallCallbackRegistry(SystemTable);
  if (!EFI_ERROR(status)) status = InstallPlatformFeature(SystemTable, Config->FeatureRecord);
  if (!EFI_ERROR(status)) status = InstallMachineDataGate(SystemTable, Config->MachineDataGate);
  if (!EFI_ERROR(status)) status = InstallSmmCommunication(SystemTable, &Config->Smm);
  if (!EFI_ERROR(status)) status = InstallPasswordService(SystemTable);
  // InstallMachineDataGate has already refused a null BootServices by this point, so the field can
  // be handed on directly.
  if (!EFI_ERROR(status)) status = InstallPasswordDialog(SystemTable->BootServices, nullptr);
  if (!EFI_ERROR(status)) status = InstallPasswordNotify(SystemTable);
  if (!EFI_ERROR(status)) status = InstallAudioAlert(SystemTable->BootServices, nullptr);
  if (!EFI_ERROR(status)) status = InstallPlatformSetup(SystemTable);
  if (!EFI_ERROR(status)) status = InstallInfoStringService(SystemTable);
  if (!EFI_ERROR(status)) {
    EFI_HANDLE dialogHandle = nullptr;
    status = InstallSetupDialog(SystemTable->BootServices, &dialogHandle, nullptr);
  }
  return status;
}

}  // namespace platform
