#include "platform/host/profile/profile_setup.h"

#include <memory>

namespace host {
namespace {

struct ProfileState {
  std::shared_ptr<const PlatformProfile> profile;
};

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
  CreateMissingVariables(boot, profile);
  return status;
}

void AddPlatformSetup(Machine &machine, PlatformProfile profile) {
  auto shared = std::make_shared<const PlatformProfile>(std::move(profile));
  machine.State<ProfileState>().profile = shared;
  machine.AddSetupStep("platform", [shared](Boot &boot) {
    EFI_STATUS status = SetUpPlatform(boot, *shared);
    if (EFI_ERROR(status)) boot.RecordError("platform components not installed: status " + std::to_string(status));
  });
}

const PlatformProfile *MachineProfile(Machine &machine) { return machine.State<ProfileState>().profile.get(); }

EFI_STATUS SignalSetupInfoReady(Boot &boot) { return platform::InstallSetupInfoReady(boot.SystemTable()); }

}  // namespace host
