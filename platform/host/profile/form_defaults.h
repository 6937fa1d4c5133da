// The default contents of the buffer varstores that forms declare, as a
// platform creates them before Setup first runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/profile/profile.h"

namespace host {

// One forms package as registered in HII: the 4-byte package header
// (type EFI_HII_PACKAGE_FORMS) followed by IFR.
struct FormsPackage {
  const uint8_t *bytes = nullptr;
  size_t size = 0;
};

// Every EFI_IFR_VARSTORE of the packages, once per name and GUID, as a
// non-volatile variable (attributes 7) of its declared size holding the
// standard defaults of the questions bound to it that the forms declare
// (platform::ApplyDeclaredDefaultsToEach): checkbox default flags, one-of options
// marked default, EFI_IFR_DEFAULT opcodes of default store 0 (they win over
// option flags), and ordered-list options in their order, whatever the
// conditions around the questions. Bytes no default covers are zero.
// Parses outside input: malformed IFR ends the walk of that package, and no
// default is written outside its varstore. ProfileError for a package that
// is not a forms package.
std::vector<ProfileVariable> FormVarstoreDefaults(const std::vector<FormsPackage> &packages);

// Adds to Profile the varstore variables of the packages it does not hold
// yet, leaving out the flag variables that the Setup driver itself writes as
// volatile at every start (a non-volatile copy would make those writes fail).
void AddFormDefaults(PlatformProfile &profile, const std::vector<FormsPackage> &packages);

// Names of those driver-written volatile flag variables (SetupVariableGuid).
const std::vector<std::u16string> &DriverFlagVariables();

}  // namespace host
