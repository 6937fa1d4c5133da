#include "platform/host/profile/profile_setup.h"

#include <memory>

#include "platform/host/drives/drive_security.h"
#include "platform/host/firmware_volume/firmware_volume.h"
#include "platform/host/graphics/graphics_output.h"
#include "platform/host/rng/rng_protocol.h"

#include "platform/components/drive_password/drive_password.h"
#include "platform/components/electronic_labels/electronic_labels.h"
#include "platform/components/install/default_config.h"
#include "platform/components/machine_data_smbios/machine_data_smbios.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/components/platform_devices/platform_devices.h"
#include "platform/components/replicated_setup/replicated_setup.h"
#include "platform/components/secure_boot/secure_boot.h"
#include "platform/components/secure_erase/secure_erase.h"
#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "platform/components/setup_language/setup_language.h"
#include "platform/components/storage_mode/storage_mode.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/smbios/smbios_table.h"

namespace host {
namespace {

struct ProfileState {
  std::shared_ptr<const PlatformProfile> profile;
};

// PrepareExit's submit on the host: the browser model of the running boot
// saves what is pending in the formset it shows.
EFI_STATUS EFIAPI SubmitHostBrowser(VOID *) {
  // Without a running boot or an open formset there is nothing to submit, so the exit service gets
  // a status instead of a null access.
  if (!Boot::HasCurrent()) return EFI_NOT_READY;
  HiiPlatform *hii = HiiPlatform::Of(Boot::Current());
  if (hii == nullptr || !hii->Browser().IsOpen()) return EFI_NOT_READY;
  return hii->Browser().Submit();
}

// End of DXE: the Setup driver has started, the facts of the System
// Information pages can be read. Runs once.
VOID EFIAPI InstallSetupInfoReadyAtEndOfDxe(EFI_EVENT Event, VOID *Context) {
  auto *systemTable = static_cast<EFI_SYSTEM_TABLE *>(Context);
  // Closing the event is what makes this a one-time callback: a later signal of the group no
  // longer reaches it.
  systemTable->BootServices->CloseEvent(Event);
  platform::InstallSetupInfoReady(systemTable);
}

}  // namespace

size_t CreateMissingVariables(Boot &boot, const PlatformProfile &profile) {
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  size_t made = 0;
  // A new machine gets all its variables at once: one write of the NV file
  // for the lot, done before this set-up step ends (before the driver or
  // anything else of the boot runs). When the file cannot be written the
  // variables are not there, and the machine's LastNvWriteFailure says why.
  struct Batch {
    Machine &machine;
    explicit Batch(Machine &m) : machine(m) { machine.BeginNvBatch(); }
    ~Batch() { machine.EndNvBatch(); }
  } batch(boot.GetMachine());
  for (const ProfileVariable &v : profile.variables) {
    UINT8 probe = 0;
    UINTN size = 0;
    UINT32 attributes = 0;
    EFI_STATUS status = rt->GetVariable(v.name.c_str(), &v.guid, &attributes, &size, &probe);
    if (status != EFI_NOT_FOUND) continue;
    if (rt->SetVariable(v.name.c_str(), &v.guid, v.attributes, v.data.size(), v.data.data()) == EFI_SUCCESS) ++made;
  }
  return made;
}

EFI_STATUS SetUpPlatform(Boot &boot, const PlatformProfile &profile) {
  // The machine's stored variables are there before the platform starts, so
  // a factory-fresh machine's first start already sees its devices.
  CreateMissingVariables(boot, profile);
  platform::PlatformConfig config = profile.ComponentConfig();
  EFI_STATUS status = platform::InstallPlatformComponents(boot.SystemTable(), &config);
  if (!EFI_ERROR(status)) status = platform::InstallSetupDefaults(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallSetupExit(boot.SystemTable(), SubmitHostBrowser, nullptr);
  if (!EFI_ERROR(status)) status = platform::InstallSetupLanguage(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallSecureBootState(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallReplicatedSetup(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallNetworkSettings(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallElectronicLabels(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallStorageMode(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallPlatformDevices(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallDrivePassword(boot.SystemTable());
  if (!EFI_ERROR(status))
    status = platform::InstallSecureErase(boot.SystemTable(), platform::kDefaultSecureErasePassword);
  if (!EFI_ERROR(status)) status = SmbiosTable::Install(boot, profile.smbios);
  if (!EFI_ERROR(status)) {
    EFI_EVENT event = nullptr;
    status = boot.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, InstallSetupInfoReadyAtEndOfDxe,
                                                boot.SystemTable(), &EFI_END_OF_DXE_EVENT_GROUP_GUID, &event);
  }
  // The strings the machine-unique data feeds come from the stored VO_MUD,
  // as on real firmware (a machine without it keeps the profile's).
  if (!EFI_ERROR(status)) platform::UpdateSmbiosFromMachineData(boot.SystemTable());
  return status;
}

void AddPlatformSetup(Machine &machine, PlatformProfile profile) {
  auto shared = std::make_shared<const PlatformProfile>(std::move(profile));
  machine.State<ProfileState>().profile = shared;
  AddFirmwareVolumes(machine, shared->firmwareFiles);
  AddGraphicsOutput(machine, shared->graphicsModes, shared->graphicsMode);
  AddRngProtocol(machine);
  AddDrives(machine, shared->drives);
  machine.AddSetupStep("platform", [shared](Boot &boot) {
    EFI_STATUS status = SetUpPlatform(boot, *shared);
    if (EFI_ERROR(status)) boot.RecordError("platform components not installed: status " + std::to_string(status));
  });
}

const PlatformProfile *MachineProfile(Machine &machine) { return machine.State<ProfileState>().profile.get(); }

// Independent of the event armed by SetUpPlatform, which stays open after this call.
EFI_STATUS SignalSetupInfoReady(Boot &boot) { return platform::InstallSetupInfoReady(boot.SystemTable()); }

}  // namespace host
