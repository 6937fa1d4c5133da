// The companion driver: on real firmware it stands in for the platform
// around the Setup driver. Loaded before the Setup driver, it creates the
// built-in machine's variables that are missing, installs the platform
// components with the machine's answers and the platform's side of Setup's
// requests (the Setup language in force, the Secure Boot state, applied to
// the firmware's own keys where it has Secure Boot), brings the saved machine data into the SMBIOS table,
// asks for the power-on password when one is set, and installs
// CompanionControlProtocol, through which the launcher asks for the later
// platform steps (the "ready" signal, which asks for the Administrator
// password when one is set, and the password a start path of the launcher
// asks for).
#include "firmware/companion/companion_profile.h"
#include "firmware/companion/network_connect.h"
#include "firmware/companion/secure_boot_keys.h"
#include "firmware/companion/tpm.h"
#include "platform/components/audio_alert/pc_speaker.h"
#include "platform/components/dialog/console_presenter.h"
#include "platform/components/drive_password/drive_password.h"
#include "platform/components/drive_password/drive_unlock.h"
#include "platform/components/electronic_labels/electronic_labels.h"
#include "platform/components/install/default_config.h"
#include "platform/components/install/platform_components.h"
#include "platform/components/machine_data_smbios/machine_data_smbios.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/components/password_dialog/console_presenter.h"
#include "platform/components/password_notify/password_notify.h"
#include "platform/components/password_notify/password_prompts.h"
#include "platform/components/platform_devices/platform_devices.h"
#include "platform/components/replicated_setup/replicated_setup.h"
#include "platform/components/secure_boot/secure_boot.h"
#include "platform/components/secure_erase/secure_erase.h"
#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/setup_exit/browser_submit.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "platform/components/setup_info_ready/setup_info_ready.h"
#include "platform/components/setup_language/setup_language.h"
#include "platform/components/start_prompts/start_prompts.h"
#include "platform/components/storage_mode/storage_mode.h"
#include "platform/components/support/memory.h"
#include "uefi/platform/companion_control_protocol.h"

namespace {

// The protocol instance; SignalSetupInfoReady gets back to it from This.
struct CompanionInstance {
  CompanionControlProtocol Protocol;  // first: This points here
  EFI_SYSTEM_TABLE *SystemTable;
  BOOLEAN InfoReadySignalled;
};
static_assert(offsetof(CompanionInstance, Protocol) == 0);

EFI_STATUS EFIAPI SignalSetupInfoReady(CompanionControlProtocol *This) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  auto *instance = reinterpret_cast<CompanionInstance *>(This);
  if (instance->InfoReadySignalled) return EFI_ALREADY_STARTED;
  // The Administrator password is asked for here, in the launcher's call:
  // the "ready" notification runs at TPL_CALLBACK, where no key can be
  // waited for. The notification then finds the access decided.
  if (platform::CurrentSetupAccess() == platform::kSetupAccessUndecided) {
    platform::GrantSetupAccess(platform::AskSetupAccess(instance->SystemTable));
  }
  // The notifications of the installation run before it returns (the
  // caller sits below TPL_CALLBACK), so the count covers the fill.
  UINT64 start = __builtin_ia32_rdtsc();
  EFI_STATUS status = platform::InstallSetupInfoReady(instance->SystemTable);
  UINT64 cycles[2] = {__builtin_ia32_rdtsc() - start, 0};
  if (!EFI_ERROR(status)) instance->InfoReadySignalled = TRUE;
  UINT64 rateStart = __builtin_ia32_rdtsc();
  instance->SystemTable->BootServices->Stall(10000);
  cycles[1] = __builtin_ia32_rdtsc() - rateStart;
  EFI_GUID vendor = kCompanionTimingVariableGuid;
  instance->SystemTable->RuntimeServices->SetVariable(kSetupInfoReadyCyclesName, &vendor,
                                                      EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                                      sizeof(cycles), cycles);
  return status;
}

EFI_STATUS EFIAPI AskStartPassword(CompanionControlProtocol *This, UINT8 Path) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  auto *instance = reinterpret_cast<CompanionInstance *>(This);
  return platform::AskStartPathPassword(instance->SystemTable, static_cast<platform::StartPath>(Path));
}

}  // namespace

extern "C" EFI_STATUS EFIAPI CompanionEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  // A variable that cannot be created leaves a setting at the Setup
  // driver's mercy but the platform still stands: go on, report it at the end.
  EFI_STATUS variables = CreateProfileVariables(SystemTable->RuntimeServices);
  EFI_STATUS status = platform::InstallPlatformComponents(SystemTable, &platform::kDefaultPlatformConfig);
  if (!EFI_ERROR(status)) status = platform::InstallSetupDefaults(SystemTable);
  if (!EFI_ERROR(status))
    status = platform::InstallSetupExit(SystemTable, platform::SubmitThroughBrowserCallback, SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallSetupLanguage(SystemTable);
  if (!EFI_ERROR(status)) {
    status = platform::InstallSecureBootStateWithKeys(SystemTable, FirmwareSecureBootKeys(SystemTable));
  }
  if (!EFI_ERROR(status)) status = platform::InstallReplicatedSetup(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallNetworkSettings(SystemTable);
  if (!EFI_ERROR(status)) status = InstallNetworkConnect(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallElectronicLabels(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallStorageMode(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallPlatformDevices(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallDrivePassword(SystemTable);
  if (!EFI_ERROR(status)) status = platform::InstallSecureErase(SystemTable, platform::kDefaultSecureErasePassword);
  if (EFI_ERROR(status)) return status;
  // A "Clear TPM" saved for this start; the forms learn whether there is a TPM.
  ClearTpmIfRequested(SystemTable);
  status = ReportTpmPresenceToSetup(SystemTable);
  if (EFI_ERROR(status)) return status;
  // What Setup saved as the machine's identity is what this boot's SMBIOS
  // table reports (the firmware built it from its own data).
  platform::UpdateSmbiosFromMachineData(SystemTable);
  // Dialogs are drawn on the firmware console.
  VOID *dialog = nullptr;
  if (!EFI_ERROR(bs->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &dialog))) {
    platform::UseConsolePresenter(platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(dialog)),
                                  SystemTable);
  }
  // So are the password dialogs; the alerts sound on the PC speaker.
  VOID *passwordDialog = nullptr;
  if (!EFI_ERROR(bs->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &passwordDialog))) {
    platform::UsePasswordConsolePresenter(
        platform::PasswordDialogFromProtocol(static_cast<PasswordDialogProtocol *>(passwordDialog)), SystemTable);
  }
  VOID *audio = nullptr;
  if (!EFI_ERROR(bs->LocateProtocol(&kAudioAlertProtocolGuid, nullptr, &audio))) {
    platform::UsePcSpeaker(platform::AudioAlertFromProtocol(static_cast<AudioAlertProtocol *>(audio)), bs);
  }

  // The machine's power-on password, before anything else runs: three wrong
  // tries halt it here until it is reset.
  if (platform::AskPowerOnPassword(SystemTable) == EFI_SECURITY_VIOLATION) {
    for (;;) bs->Stall(1000000);
  }
  // Then the drives that came up locked (none here: QEMU's disks have no
  // drive security).
  platform::UnlockDrives(SystemTable);

  auto *instance = static_cast<CompanionInstance *>(platform::AllocateZeroed(bs, sizeof(CompanionInstance)));
  if (instance == nullptr) return EFI_OUT_OF_RESOURCES;
  instance->Protocol.SignalSetupInfoReady = SignalSetupInfoReady;
  instance->Protocol.AskStartPassword = AskStartPassword;
  instance->SystemTable = SystemTable;
  EFI_HANDLE handle = nullptr;
  status =
      bs->InstallProtocolInterface(&handle, &kCompanionControlProtocolGuid, EFI_NATIVE_INTERFACE, &instance->Protocol);
  if (EFI_ERROR(status)) {
    bs->FreePool(instance);
    return status;
  }
  return variables;
}
