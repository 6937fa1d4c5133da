// The built-in machine together with the driver's own forms: every setting
// the forms bind exists before Setup runs, so every setting can be saved.
#include <set>

#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/host_fixture.h"

namespace {

std::vector<host::FormsPackage> DriverForms() {
  std::vector<host::FormsPackage> forms;
  // Each array starts with its UINT32 length, then the forms package.
  for (const FormPackage &p : kFormPackages) forms.push_back({p.Array + 4, p.Size - 4});
  return forms;
}

class DefaultProfileTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    host::PlatformProfile profile = host::DefaultProfile();
    host::AddFormDefaults(profile, DriverForms());
    host::AddPlatformSetup(machine, profile);
  }
};

bool IsDriverFlag(const std::u16string &name) {
  for (const std::u16string &flag : host::DriverFlagVariables()) {
    if (flag == name) return true;
  }
  return false;
}

TEST_F(DefaultProfileTest, CreatesEveryVarstoreOfTheFormsAsANonVolatileSetting) {
  Boot().RunSetupSteps();
  for (const SetupVarstore &vs : kSetupVarstores) {
    std::u16string name(vs.Name);
    UINT32 attributes = 0;
    auto data = GetVariable(name, *vs.Guid, &attributes);
    if (IsDriverFlag(name) && GuidEquals(*vs.Guid, SetupVariableGuid)) {
      EXPECT_FALSE(data) << vs.AsciiName << ": the driver writes it as volatile";
      continue;
    }
    ASSERT_TRUE(data) << vs.AsciiName;
    EXPECT_EQ(vs.Size, data->size()) << vs.AsciiName;
    EXPECT_EQ(kNvBsRt, attributes) << vs.AsciiName;
  }
}

TEST_F(DefaultProfileTest, FlagVariablesAreThoseTheDriverWritesVolatile) {
  std::set<std::u16string> volatileVarstores;
  for (const SetupVariable &v : kSetupVariables) {
    if (v.Attributes == (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS) &&
        FindSetupVarstore(v.Guid, v.Name) != nullptr) {
      volatileVarstores.insert(v.Name);
    }
  }
  const auto &flags = host::DriverFlagVariables();
  EXPECT_EQ(volatileVarstores, std::set<std::u16string>(flags.begin(), flags.end()));
}

TEST_F(DefaultProfileTest, SettingsHoldTheFormsDefaults) {
  Boot().RunSetupSteps();
  // Advanced: Network (PXE) Boot, CD-ROM Boot and USB Storage Boot are on by default.
  auto boot = GetVariable(u"VO_BootOptions", SetupVariableGuid);
  ASSERT_TRUE(boot);
  EXPECT_EQ(1, (*boot)[0]);
  EXPECT_EQ(1, (*boot)[4]);
  EXPECT_EQ(1, (*boot)[5]);
  // The machine data of the profile wins over the (empty) form defaults.
  auto tags = GetVariable(u"VO_TAGS", SetupVariableGuid);
  ASSERT_TRUE(tags);
  EXPECT_EQ(u'A', static_cast<char16_t>((*tags)[0] | ((*tags)[1] << 8)));
}

}  // namespace
