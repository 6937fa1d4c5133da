/*
 * Drives the password prompts at power-on and at entry to Setup, and the variable bytes that
 * record the outcome. A test saves passwords, reboots, queues one key script per prompt, then
 * calls AskPowerOnPassword or sends the ready signal with InstallSetupInfoReady. Afterwards it
 * reads the log of shown dialogs and SetupMiscMemFlags: byte 0 for full access, 1 for an
 * Administrator password, 2 for a power-on password. The order matters, because the prompts run
 * inside those calls and read the scripts already queued.
 */
#include "platform/components/password_notify/password_notify.h"

#include <string>
#include <vector>

#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/setup_info_ready/setup_info_ready.h"
#include "tests/support/password_prompt_fixture.h"

namespace {

class PasswordNotifyTest : public PasswordPromptTest {
 protected:
  void SetUp() override {
    PasswordPromptTest::SetUp();
    Install();
  }
};

constexpr const CHAR16 *kInvalid = u"Invalid Password";
constexpr const CHAR16 *kRestricted = u"Setup opens with restricted access:";
constexpr const CHAR16 *kHalted = u"Three wrong passwords were entered.";

TEST_F(PasswordNotifyTest, SetupEntryAsksForTheAdministratorPassword) {
  struct Case {
    const char *What;
    std::vector<const CHAR16 *> Keys;
    UINT8 Changeable;  // SetupMiscMemFlags byte 0
    // A script queued beyond this number stays unread: "three wrong" ends after three prompts
    // although the right password is fourth in the queue.
    size_t Asked;
    std::vector<std::u16string> Messages;
  } cases[] = {
      {"right", {u"Secret12\r"}, 1, 1, {}},
      {"wrong, then right", {u"Wrong111\r", u"Secret12\r"}, 1, 2, {kInvalid}},
      {"Esc", {u"Sec\x1b"}, 0, 1, {kRestricted}},
      {"three wrong",
       {u"Wrong111\r", u"Wrong222\r", u"Wrong333\r", u"Secret12\r"},
       0,
       3,
       {kInvalid, kInvalid, kInvalid, kRestricted}},
  };
  SaveAndReboot({{u"AdminPW", u"Secret12"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // A new boot for each case gives three new tries and an empty dialog log, while the saved
    // password stays.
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
  // The saved power-on password does not limit Setup; only an Administrator password does.
  EXPECT_EQ(1, Flags(u"SetupMiscMemFlags")[0]);
  EXPECT_EQ(0u, platform::ShownPasswordDialogCount(dialog_));
}

// Unlike the prompt at Setup entry, which Esc ends at once, this one counts Esc as a try: wrong,
// Esc, right makes three prompts and passes, while three times Esc halts.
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
    // Both sides are booleans, so this demands the halt message after a failure and its absence
    // after a success; the empty test comes first because back() needs an element.
    EXPECT_EQ(c.Expected != EFI_SUCCESS, !messages.empty() && messages.back() == kHalted);
    if (c.Expected != EFI_SUCCESS) continue;
    // Drops the power-on prompts from the log, so that the count below is of Setup's prompts
    // alone. No script is left either, so a prompt that appears is cancelled and access stays
    // restricted.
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
  // Byte 2 starts at 0 and bytes 3 and 4 at 1, so a signal that filled in nothing, or overwrote
  // too much, would show. The expected 1, 0, 1 reads: full access, no Administrator password,
  // power-on password set.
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
  // Clearing the Administrator byte must leave byte 2, set by the call before, at 1.
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"AdminPW", 0));
  EXPECT_EQ((std::vector<UINT8>{0, 0, 1, 0, 0}), Flags(u"SetupMiscMemFlags"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(u"UserPW", 1));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(nullptr, 1));
  EXPECT_EQ(EFI_UNSUPPORTED, notify_->Reserved0());
}

}  // namespace
