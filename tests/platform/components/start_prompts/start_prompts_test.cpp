#include "platform/components/start_prompts/start_prompts.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_notify/password_notify.h"
#include "platform/components/password_service/password_service.h"
#include "tests/support/password_prompt_fixture.h"

namespace {

constexpr const CHAR16 *kInvalid = u"Invalid Password";
constexpr const CHAR16 *kRefused = u"Entry refused: the BIOS Administrator password";
constexpr const CHAR16 *kHalted = u"Three wrong passwords were entered.";

class StartPromptsTest : public PasswordPromptTest {
 protected:
  // A new boot whose password store holds Passwords.
  void BootWith(std::initializer_list<std::pair<const CHAR16 *, const CHAR16 *>> passwords) {
    Install();
    SaveAndReboot(passwords);
  }
  // VO_SecurityOptions with the three prompt boxes.
  void SetPromptBoxes(UINT8 bootMenu, UINT8 recovery, UINT8 network) {
    std::vector<UINT8> options(15, 0);
    options[0] = 8;
    options[12] = bootMenu;
    options[13] = recovery;
    options[14] = network;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_SecurityOptions", kSetupGuid, kNvBsRt, options));
  }
};

TEST(StartPromptDecision, EachPathFollowsItsOwnBoxAndOnlyWithAnAdministratorPassword) {
  UINT8 options[15] = {};
  options[12] = 1;  // F9 only
  EXPECT_TRUE(platform::StartPathAsksAdministrator(platform::kStartBootMenu, options, 15, TRUE));
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartBootMenu, options, 15, FALSE));
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartSystemRecovery, options, 15, TRUE));
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartNetworkBoot, options, 15, TRUE));
  options[12] = 0;
  options[13] = 1;
  options[14] = 1;
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartBootMenu, options, 15, TRUE));
  EXPECT_TRUE(platform::StartPathAsksAdministrator(platform::kStartSystemRecovery, options, 15, TRUE));
  EXPECT_TRUE(platform::StartPathAsksAdministrator(platform::kStartNetworkBoot, options, 15, TRUE));
  // Setup asks on its own; a missing or short store is the default: no prompt.
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartSetup, options, 15, TRUE));
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartNetworkBoot, options, 14, TRUE));
  EXPECT_FALSE(platform::StartPathAsksAdministrator(platform::kStartNetworkBoot, nullptr, 15, TRUE));
}

TEST_F(StartPromptsTest, StartPathAsksAsItsBoxSaysAndRefusesWithoutTheRightPassword) {
  struct Case {
    const char *What;
    platform::StartPath Path;
    UINT8 Box;  // the path's prompt box (the other two set the other way)
    std::vector<const CHAR16 *> Keys;
    EFI_STATUS Expected;
    size_t Asked;
    std::vector<std::u16string> Messages;
  } cases[] = {
      {"box clear", platform::kStartBootMenu, 0, {}, EFI_SUCCESS, 0, {}},
      {"right", platform::kStartBootMenu, 1, {u"Secret12\r"}, EFI_SUCCESS, 1, {}},
      // clang-format off
      {"wrong, then right", platform::kStartSystemRecovery, 1, {u"Wrong111\r", u"Secret12\r"}, EFI_SUCCESS, 2,
       {kInvalid}},
      {"Esc", platform::kStartNetworkBoot, 1, {u"Sec\x1b"}, EFI_ACCESS_DENIED, 1, {kRefused}},
      {"three wrong", platform::kStartNetworkBoot, 1,
       {u"Wrong111\r", u"Wrong111\r", u"Wrong111\r", u"Secret12\r"}, EFI_ACCESS_DENIED, 3,
       {kInvalid, kInvalid, kInvalid, kRefused}},
      {"the power-on password is no answer", platform::kStartBootMenu, 1, {u"PowerOn12\r", u"\x1b"},
       EFI_ACCESS_DENIED, 2, {kInvalid, kRefused}},
      // clang-format on
  };
  BootWith({{u"AdminPW", u"Secret12"}, {u"PowerOnPW", u"PowerOn12"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Reboot();
    Install();
    UINT8 box = c.Box;
    UINT8 other = box != 0 ? 0 : 1;
    SetPromptBoxes(c.Path == platform::kStartBootMenu ? box : other,
                   c.Path == platform::kStartSystemRecovery ? box : other,
                   c.Path == platform::kStartNetworkBoot ? box : other);
    for (const CHAR16 *keys : c.Keys) ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(dialog_, keys));
    EXPECT_EQ(c.Expected, platform::AskStartPathPassword(SystemTable(), c.Path));
    EXPECT_EQ(std::vector<std::u16string>(c.Asked, platform::StartPathTitle(c.Path)),
              Shown(platform::kShownPasswordEntry));
    EXPECT_EQ(c.Messages, Shown(platform::kShownMessageList));
    // The path does not open Setup: its access is still to be decided.
    EXPECT_EQ(platform::kSetupAccessUndecided, platform::CurrentSetupAccess());
  }
}

TEST_F(StartPromptsTest, NoPathAsksWithoutTheSecuritySettingsOrAnAdministratorPassword) {
  const platform::StartPath paths[] = {platform::kStartBootMenu, platform::kStartSystemRecovery,
                                       platform::kStartNetworkBoot};
  BootWith({{u"PowerOnPW", u"PowerOn12"}});
  SetPromptBoxes(1, 1, 1);
  for (platform::StartPath path : paths) EXPECT_EQ(EFI_SUCCESS, platform::AskStartPathPassword(SystemTable(), path));
  Reboot();
  BootWith({{u"AdminPW", u"Secret12"}});
  DeleteVariable(u"VO_SecurityOptions", kSetupGuid);
  for (platform::StartPath path : paths) EXPECT_EQ(EFI_SUCCESS, platform::AskStartPathPassword(SystemTable(), path));
  EXPECT_EQ(0u, platform::ShownPasswordDialogCount(dialog_));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::AskStartPathPassword(SystemTable(), platform::kStartSetup));
}

TEST_F(StartPromptsTest, WakeOnLanBypassesThePowerOnPasswordOnlyWhenThePolicySaysSo) {
  struct Case {
    const char *What;
    platform::StartCause Cause;
    std::optional<std::vector<UINT8>> Policy;  // WakeOnLanPowerOnPasswordPolicy; none: missing
    bool Asked;
  } cases[] = {
      {"power button, bypass", platform::kStartByPowerButton, std::vector<UINT8>{0}, true},
      {"wake, require", platform::kStartByWakeOnLan, std::vector<UINT8>{1}, true},
      {"wake, bypass", platform::kStartByWakeOnLan, std::vector<UINT8>{0}, false},
      {"wake, no setting", platform::kStartByWakeOnLan, std::nullopt, true},
      {"wake, damaged setting", platform::kStartByWakeOnLan, std::vector<UINT8>{0, 0}, true},
  };
  BootWith({{u"PowerOnPW", u"PowerOn12"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Reboot();
    Install();
    DeleteVariable(u"WakeOnLanPowerOnPasswordPolicy", kSetupGuid);
    if (c.Policy)
      ASSERT_EQ(EFI_SUCCESS, SetVariable(u"WakeOnLanPowerOnPasswordPolicy", kSetupGuid, kNvBsRt, *c.Policy));
    // Asked: three times Esc halts; bypassed: nothing is shown.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(dialog_, u"\x1b"));
    EXPECT_EQ(c.Asked ? EFI_SECURITY_VIOLATION : EFI_SUCCESS,
              platform::AskPowerOnPasswordAtStart(SystemTable(), c.Cause));
    EXPECT_EQ(c.Asked ? 3u : 0u, Shown(platform::kShownPasswordEntry).size());
    EXPECT_EQ(c.Asked,
              !Shown(platform::kShownMessageList).empty() && Shown(platform::kShownMessageList).back() == kHalted);
  }
}

}  // namespace
