// The Setup driver's own formsets through the host browser: every form of
// every formset opens and renders, and a value changed in a form is saved by
// the driver's RouteConfig into its variable.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/content/form_packages.h"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/host_fixture.h"

namespace {

class DriverForms : public HostTest {
 protected:
  // The profile takes its form defaults from the driver's own form packages. They must be added
  // before AddPlatformSetup receives the profile.
  void PrepareMachine(host::Machine &machine) override {
    host::AddHiiPlatform(machine);
    host::PlatformProfile profile = host::DefaultProfile();
    std::vector<host::FormsPackage> forms;
    // The start moves past the first four bytes of the array and the size shrinks by the same
    // four, so the end of the range stays in place.
    for (const FormPackage &p : kFormPackages) forms.push_back({p.Array + 4, p.Size - 4});
    host::AddFormDefaults(profile, forms);
    host::AddPlatformSetup(machine, profile);
  }
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    hii = host::HiiPlatform::Of(Boot());
    ASSERT_NE(nullptr, hii);
  }
  host::HiiPlatform *hii = nullptr;
};

TEST_F(DriverForms, EveryFormOfEveryFormsetOpensAndRenders) {
  size_t formsets = 0;
  for (const auto &record : hii->Database().Lists()) {
    // Package lists without a driver handle are passed over and do not count towards the total.
    if (record->DriverHandle == nullptr) continue;
    for (const host::IfrFormset &fs : hii->Database().Formsets(*record)) {
      ++formsets;
      for (const host::IfrForm &form : fs.Forms) {
        host::FormBrowser &b = hii->Browser();
        ASSERT_EQ(EFI_SUCCESS, b.Open(record->Handle, &fs.Guid, form.Id)) << form.Id;
        EXPECT_EQ(form.Id, b.FormId());
        EXPECT_EQ(0u, b.Render().find("[" + host::ToUtf8(b.FormsetTitle()) + " / "));
        EXPECT_EQ(std::string::npos, b.Render().find("!\n")) << "every prompt has a text";
        // Closes the form so that the next Open starts from a closed browser.
        b.Exit();
      }
    }
  }
  // An exact count keeps the test from passing when the loops found nothing to open.
  EXPECT_EQ(4u, formsets);
}

TEST_F(DriverForms, AChangedValueIsSavedIntoItsVariable) {
  host::FormBrowser &b = hii->Browser();
  bool opened = false;
  for (const auto &record : hii->Database().Lists()) {
    // Once the wanted formset is open, the first condition ends the remaining rounds early, so no
    // later Open can replace it. Formsets with another title are closed again.
    if (opened || record->DriverHandle == nullptr || EFI_ERROR(b.Open(record->Handle))) continue;
    opened = b.FormsetTitle() == u"Advanced";
    if (!opened) b.Exit();
  }
  ASSERT_TRUE(opened);
  ASSERT_TRUE(b.SelectPrompt(u"Boot Options"));
  // Activating this entry leads to the form that holds the delay question.
  ASSERT_EQ(EFI_SUCCESS, b.Activate());
  ASSERT_TRUE(b.SelectPrompt(u"Startup Delay (sec.)"));
  ASSERT_EQ(EFI_SUCCESS, b.SetValue(2));
  ASSERT_EQ(EFI_SUCCESS, b.Submit());
  auto stored = GetVariable(u"VO_BootOptions", host::kSetupVariableGuid);
  ASSERT_TRUE(stored);
  // Guards the read of byte 3 below, where the delay is stored.
  ASSERT_GE(stored->size(), 4u);
  EXPECT_EQ(2, (*stored)[3]);
  EXPECT_FALSE(b.HasPendingChanges());
}

}  // namespace
