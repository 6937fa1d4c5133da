#include "platform/host/setup_machine/setup_machine.h"

#include "driver/content/form_packages.h"
#include "platform/host/cmos/cmos_bank.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile_setup.h"

namespace host {

PlatformProfile WithSetupFormDefaults(PlatformProfile profile) {
  std::vector<FormsPackage> packages;
  // An array of 1000 bytes yields a package of 996 bytes that starts at offset 4.
  for (const FormPackage &forms : kFormPackages) {
    // The array's leading u32 is its own length; the package follows it.
    packages.push_back({forms.Array + sizeof(UINT32), forms.Size - sizeof(UINT32)});
  }
  AddFormDefaults(profile, packages);
  return profile;
}

void PrepareSetupMachine(Machine &machine, PlatformProfile profile) {
  // The CMOS file is read now, so that a damaged one is refused before any
  // boot, as a damaged NV file is.
  SecondCmosBank(machine);
  AddHiiPlatform(machine);
  AddPlatformSetup(machine, WithSetupFormDefaults(std::move(profile)));
}

}  // namespace host
