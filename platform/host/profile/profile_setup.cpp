#include "platform/host/profile/profile_setup.h"

#include <memory>

#include "platform/host/firmware_volume/firmware_volume.h"
#include "platform/host/graphics/graphics_output.h"

#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"

namespace host {
namespace {

struct ProfileState {
  std::shared_ptr<const PlatformProfile> profile;
};

// PrepareExit's submit on the host: the browser model of the running boot
// saves what is pending in the formset it shows.
EFI_STATUS EFIAPI SubmitHostBrowser(VOID *) {
  if (!Boot::HasCurrent()) return EFI_NOT_READY;
  HiiPlatform *hii = HiiPlatform::Of(Boot::Current());
  if (hii == nullptr || !hii->Browser().IsOpen()) return EFI_NOT_READY;
  return hii->Browser().Submit();
}

}  // namespace

size_t CreateMissingVariables(Boot &boot, const PlatformProfile &profile) {
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  size_t made = 0;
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
  platform::PlatformConfig config = profile.ComponentConfig();
  EFI_STATUS status = platform::InstallPlatformComponents(boot.SystemTable(), &config);
  if (!EFI_ERROR(status)) status = platform::InstallSetupDefaults(boot.SystemTable());
  if (!EFI_ERROR(status)) status = platform::InstallSetupExit(boot.SystemTable(), SubmitHostBrowser, nullptr);
  CreateMissingVariables(boot, profile);
  return status;
}

void AddPlatformSetup(Machine &machine, PlatformProfile profile) {
  auto shared = std::make_shared<const PlatformProfile>(std::move(profile));
  machine.State<ProfileState>().profile = shared;
  AddFirmwareVolumes(machine, shared->firmwareFiles);
  AddGraphicsOutput(machine, shared->graphicsModes, shared->graphicsMode);
  machine.AddSetupStep("platform", [shared](Boot &boot) {
    EFI_STATUS status = SetUpPlatform(boot, *shared);
    if (EFI_ERROR(status)) boot.RecordError("platform components not installed: status " + std::to_string(status));
  });
}

const PlatformProfile *MachineProfile(Machine &machine) { return machine.State<ProfileState>().profile.get(); }

EFI_STATUS SignalSetupInfoReady(Boot &boot) { return platform::InstallSetupInfoReady(boot.SystemTable()); }

}  // namespace host
