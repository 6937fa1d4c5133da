// Fixture for the platform's password prompts without Setup: the machine-data
// gate, the password service and notify components and the scripted password
// dialog, installed anew at each boot, and a free hook that fails the test
// when a freed buffer still holds one of the passwords the tests type.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/components/machine_data_gate/machine_data_gate.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_notify/password_notify.h"
#include "platform/components/password_service/password_service.h"
#include "tests/support/host_fixture.h"

class PasswordPromptTest : public HostTest {
 protected:
  // Setup's variable GUID, written out here so that a wrong one in the
  // components shows.
  static constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

  void Install() {
    ASSERT_EQ(EFI_SUCCESS, platform::InstallMachineDataGate(SystemTable(), 1));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordNotify(SystemTable()));
    service_ = Locate<PasswordServiceProtocol>(kPasswordServiceProtocolGuid);
    notify_ = Locate<PasswordNotifyProtocol>(kPasswordNotifyProtocolGuid);
    ASSERT_NE(nullptr, service_);
    ASSERT_NE(nullptr, notify_);
    // Few rounds keep the unoptimised host build quick.
    ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, 16));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordDialog(BootServices(), &dialog_));
    FailWhenAFreedBufferHolds({u"Secret12", u"PowerOn12", u"Wrong111", u"Wrong222", u"Wrong333"});
  }
  void TearDown() override {
    Pool().SetFreeHook(nullptr);
    HostTest::TearDown();
  }
  // Saves the passwords, then starts a new boot with the components.
  void SaveAndReboot(std::initializer_list<std::pair<const CHAR16 *, const CHAR16 *>> passwords) {
    for (const auto &[name, text] : passwords) {
      UINT64 value = 0xFFFFFFFF;
      ASSERT_EQ(EFI_SUCCESS, service_->SetPassword(name, text, &value));
    }
    ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
    Reboot();
    Install();
  }
  // The titles of the entry boxes (kShownPasswordEntry) or the first lines of
  // the messages the password dialog showed, in order.
  std::vector<std::u16string> Shown(UINT8 type) {
    std::vector<std::u16string> lines;
    for (UINTN i = 0; i < platform::ShownPasswordDialogCount(dialog_); ++i) {
      const platform::ShownPasswordDialog *d = platform::ShownPasswordDialogAt(dialog_, i);
      if (d->Type == type) lines.push_back(type == platform::kShownPasswordEntry ? d->Title : d->Lines[0]);
    }
    return lines;
  }
  std::vector<UINT8> Flags(const std::u16string &name) {
    return GetVariable(name, kSetupGuid).value_or(std::vector<UINT8>{});
  }

  PasswordServiceProtocol *service_ = nullptr;
  PasswordNotifyProtocol *notify_ = nullptr;
  platform::PasswordDialogInstance *dialog_ = nullptr;

 private:
  template <typename T>
  T *Locate(const EFI_GUID &guid) {
    VOID *p = nullptr;
    return BootServices()->LocateProtocol(&guid, nullptr, &p) == EFI_SUCCESS ? static_cast<T *>(p) : nullptr;
  }
};
