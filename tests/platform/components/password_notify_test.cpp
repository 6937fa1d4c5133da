#include "platform/components/password_notify/password_notify.h"

#include <string>
#include <vector>

#include "platform/components/machine_data_gate/machine_data_gate.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/setup_info_ready/setup_info_ready.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

class PasswordNotifyTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Install();
  }
  void Install() {
    ASSERT_EQ(EFI_SUCCESS, platform::InstallMachineDataGate(SystemTable(), 1));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordNotify(SystemTable()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p));
    service_ = static_cast<PasswordServiceProtocol *>(p);
    ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, 16));
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordNotifyProtocolGuid, nullptr, &p));
    notify_ = static_cast<PasswordNotifyProtocol *>(p);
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
  std::vector<std::u16string> Shown(UINT8 type) {
    std::vector<std::u16string> lines;
    for (UINTN i = 0; i < platform::ShownPasswordDialogCount(dialog_); ++i) {
      const platform::ShownPasswordDialog *d = platform::ShownPasswordDialogAt(dialog_, i);
      if (d->Type == type) lines.push_back(type == platform::kShownPasswordEntry ? d->Title : d->Lines[0]);
    }
    return lines;
  }
  std::vector<UINT8> Flags(const std::u16string &name) { return GetVariable(name, kSetupGuid).value_or(std::vector<UINT8>{}); }

  PasswordServiceProtocol *service_ = nullptr;
  PasswordNotifyProtocol *notify_ = nullptr;
  platform::PasswordDialogInstance *dialog_ = nullptr;
};

constexpr const CHAR16 *kInvalid = u"Invalid Password";
constexpr const CHAR16 *kRestricted = u"Setup opens with restricted access:";
constexpr const CHAR16 *kHalted = u"Three wrong passwords were entered.";

TEST_F(PasswordNotifyTest, SetupEntryAsksForTheAdministratorPassword) {
  struct Case {
    const char *What;
    std::vector<const CHAR16 *> Keys;
    UINT8 Changeable;  // SetupMiscMemFlags byte 0
    size_t Asked;
    std::vector<std::u16string> Messages;
  } cases[] = {
      {"right", {u"Secret12\r"}, 1, 1, {}},
      {"wrong, then right", {u"Wrong111\r", u"Secret12\r"}, 1, 2, {kInvalid}},
      {"Esc", {u"Sec\x1b"}, 0, 1, {kRestricted}},
      {"three wrong", {u"Wrong111\r", u"Wrong222\r", u"Wrong333\r", u"Secret12\r"}, 0, 3,
       {kInvalid, kInvalid, kInvalid, kRestricted}},
  };
  SaveAndReboot({{u"AdminPW", u"Secret12"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Reboot();
    Install();
    for (const CHAR16 *keys : c.Keys) ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(dialog_, keys));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
    EXPECT_EQ(c.Changeable, Flags(u"SetupMiscMemFlags")[0]);
    EXPECT_EQ(1, Flags(u"SetupMiscMemFlags")[1]);
    EXPECT_EQ(std::vector<std::u16string>(c.Asked, u"BIOS Administrator Password"),
              Shown(platform::kShownPasswordEntry));
    EXPECT_EQ(c.Messages, Shown(platform::kShownMessageList));
    // Asked once per boot: a second signal keeps the access.
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
    EXPECT_EQ(c.Changeable, Flags(u"SetupMiscMemFlags")[0]);
    EXPECT_EQ(c.Asked, Shown(platform::kShownPasswordEntry).size());
  }
}

TEST_F(PasswordNotifyTest, WithoutAnAdministratorPasswordSetupOpensWithFullAccessUnasked) {
  SaveAndReboot({{u"PowerOnPW", u"PowerOn12"}});
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  EXPECT_EQ(1, Flags(u"SetupMiscMemFlags")[0]);
  EXPECT_EQ(0u, platform::ShownPasswordDialogCount(dialog_));
}

TEST_F(PasswordNotifyTest, PowerOnPromptTakesEitherPasswordAndHaltsAfterThreeWrongTries) {
  struct Case {
    const char *What;
    std::vector<const CHAR16 *> Keys;
    EFI_STATUS Expected;
    size_t Asked;
    UINT8 Changeable;  // byte 0 after the "ready" signal, its prompt cancelled
  } cases[] = {
      {"power-on password", {u"PowerOn12\r"}, EFI_SUCCESS, 1, 0},
      {"administrator password", {u"Secret12\r"}, EFI_SUCCESS, 1, 1},
      {"wrong, Esc, then right", {u"Wrong111\r", u"\x1b", u"PowerOn12\r"}, EFI_SUCCESS, 3, 0},
      {"three wrong", {u"Wrong111\r", u"Wrong222\r", u"Wrong333\r", u"PowerOn12\r"}, EFI_SECURITY_VIOLATION, 3, 0},
      {"three times Esc", {u"\x1b", u"\x1b", u"\x1b", u"PowerOn12\r"}, EFI_SECURITY_VIOLATION, 3, 0},
  };
  SaveAndReboot({{u"AdminPW", u"Secret12"}, {u"PowerOnPW", u"PowerOn12"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Reboot();
    Install();
    for (const CHAR16 *keys : c.Keys) ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(dialog_, keys));
    EXPECT_EQ(c.Expected, platform::AskPowerOnPassword(SystemTable()));
    std::vector<std::u16string> asked = Shown(platform::kShownPasswordEntry);
    EXPECT_EQ(std::vector<std::u16string>(c.Asked, u"POST Power-On Password"), asked);
    std::vector<std::u16string> messages = Shown(platform::kShownMessageList);
    EXPECT_EQ(c.Expected != EFI_SUCCESS, !messages.empty() && messages.back() == kHalted);
    if (c.Expected != EFI_SUCCESS) continue;
    platform::ClearShownPasswordDialogs(dialog_);
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
    EXPECT_EQ(c.Changeable, Flags(u"SetupMiscMemFlags")[0]);
    // Setup asks again only when the power-on prompt did not take the
    // Administrator password.
    EXPECT_EQ(c.Changeable == 1 ? 0u : 1u, Shown(platform::kShownPasswordEntry).size());
  }
}

TEST_F(PasswordNotifyTest, WithoutAPowerOnPasswordNothingIsAskedAtPowerOn) {
  SaveAndReboot({{u"AdminPW", u"Secret12"}});
  EXPECT_EQ(EFI_SUCCESS, platform::AskPowerOnPassword(SystemTable()));
  EXPECT_EQ(0u, platform::ShownPasswordDialogCount(dialog_));
}

TEST_F(PasswordNotifyTest, ReadySignalWritesThePresenceBytesFromTheService) {
  UINT64 value = 0xFFFFFFFF;
  ASSERT_EQ(EFI_SUCCESS, service_->SetPassword(u"PowerOnPW", u"PowerOn12", &value));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SetupMiscMemFlags", kSetupGuid, kBsRt, {0, 0, 0, 1, 1}));
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  EXPECT_EQ((std::vector<UINT8>{1, 0, 1, 1, 1}), Flags(u"SetupMiscMemFlags"));  // bytes 3 and 4 kept
  EXPECT_EQ((std::vector<UINT8>{0, 0}), Flags(u"PwDisplay"));

  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordWriteLock(service_, TRUE));
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  EXPECT_EQ((std::vector<UINT8>{1, 1}), Flags(u"PwDisplay"));
}

TEST_F(PasswordNotifyTest, PresenceChangesSetTheirByte) {
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"AdminPW", 1));
  EXPECT_EQ((std::vector<UINT8>{0, 1, 0, 0, 0}), Flags(u"SetupMiscMemFlags"));
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"PowerOnPW", 1));
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"AdminPW", 0));
  EXPECT_EQ((std::vector<UINT8>{0, 0, 1, 0, 0}), Flags(u"SetupMiscMemFlags"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(u"UserPW", 1));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(nullptr, 1));
  EXPECT_EQ(EFI_UNSUPPORTED, notify_->Reserved0());
}

}  // namespace
