// Test fixture for the Setup driver on a whole host platform: HII services
// and form browser, platform components and the profile's variables.
//
//   class MyTest : public SetupTest {};
//   TEST_F(MyTest, Something) {
//     ASSERT_EQ(EFI_SUCCESS, StartDriver());
//     host::FormBrowser &b = Browser();
//     b.Open(FormsetHandle(kAdvancedFormsetGuid));
//   }
#pragma once

#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/profile/profile.h"
#include "tests/support/host_fixture.h"

class SetupTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override;
  // The profile of the machine; the default one unless a test changes it.
  virtual host::PlatformProfile Profile();

  host::HiiPlatform &Hii() { return *host::HiiPlatform::Of(Boot()); }
  host::FormBrowser &Browser() { return Hii().Browser(); }
  // The HII handle the driver registered for a formset (FormsetHandleProtocol).
  EFI_HII_HANDLE FormsetHandle(const EFI_GUID &formsetGuid);
  // Sets SetupMiscMemFlags byte 0 as the platform does at the "ready"
  // signal when no Administrator password is set: settings may change.
  void AllowSettingChanges();
};
