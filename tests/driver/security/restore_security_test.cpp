// "Restore Security Settings to Factory Defaults" through the host browser:
// the Administrator password prompt, the alerts, the System Management
// Command bypass, and the discard of pending password changes.
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "tests/support/security_fixture.h"

namespace {

constexpr char16_t kAdminPassword[] = u"Qz7!kLm2";
constexpr char16_t kWrongPassword[] = u"Vb4#tRw9";
constexpr char16_t kRestore[] = u"Restore Security Settings to Factory Defaults";

class RestoreSecurityTest : public SecurityTest {
 protected:
  // Enter on the restore action (password set) or on "Yes" of its
  // confirmation form (no password); true when the machine was reset.
  bool Restore() {
    EXPECT_TRUE(Browser().SelectPrompt(kRestore));
    if (Visible(u"Create BIOS Administrator Password")) {
      EXPECT_EQ(EFI_SUCCESS, Browser().Activate());  // the confirmation form
      EXPECT_TRUE(Browser().SelectPrompt(u"Yes"));
    }
    return RunUntilReset([&] { Browser().Activate(); });
  }
  platform::PasswordServiceActivity Activity() {
    platform::PasswordServiceActivity activity{};
    platform::GetPasswordServiceActivity(Service(), &activity);
    return activity;
  }
};

TEST_F(RestoreSecurityTest, AsksForTheAdministratorPasswordAndRefusesAWrongOne) {
  struct Case {
    std::vector<UINT8> AudioAlert;
    UINTN Alerts;  // rejected, then accepted
  } cases[] = {{{1, 1}, 1}, {{1, 0}, 0}, {{0, 1}, 0}, {{1}, 0}};
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.AudioAlert.size() * 10 + c.AudioAlert[0]);
    // The driver reads VO_AudioAlert once per start.
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_AudioAlert", SetupVariableGuid, kNvBsRt, c.AudioAlert));
    RebootSetup({kAdminPassword});
    OpenSecurity();
    UINTN asked = PasswordDialogCount();
    Type({kWrongPassword});
    EXPECT_FALSE(Restore());
    ASSERT_EQ(asked + 1, PasswordDialogCount());
    EXPECT_EQ(std::u16string(u"BIOS Administrator Password"), PasswordDialog(asked)->Title);
    EXPECT_EQ(std::u16string(u"Enter BIOS Administrator Password"), PasswordDialog(asked)->Lines[0]);
    EXPECT_EQ(std::u16string(u"BIOS Administrator Password"), LastPopupTitle());
    EXPECT_EQ(std::vector<std::u16string>{u"Invalid Password"}, LastPopupLines());
    EXPECT_EQ(c.Alerts, Alerts().Rejected);
    EXPECT_EQ(0u, Activity().Discards);

    Type({kAdminPassword});
    EXPECT_TRUE(Restore());
    EXPECT_EQ(c.Alerts, Alerts().Accepted);
    EXPECT_EQ(1u, Activity().Discards);  // pending password edits dropped first
  }
  RebootSetup();
  ExpectNoPasswordInFiles();
}

// When the restore asks for the Administrator password, and what opening the
// form does: nothing (FORM_OPEN and RETRIEVE reach the restore action too).
// Rows without a password come first; the password is created once, before
// the first row that needs it.
TEST_F(RestoreSecurityTest, PromptOnlyWhereAPasswordIsSetAndNoCommandIsInProgress) {
  struct Case {
    const char *what;
    bool adminPassword;
    UINT32 smcInProgress;  // attributes of SmcInProgress = 1, or 0 for none
    const char16_t *keys;  // typed at the prompt, or null
    bool restored;
    UINTN prompts;   // password dialogs the restore shows
    UINTN discards;  // of pending password edits
  };
  // Only a SmcInProgress the platform could have written skips the prompt:
  // one with the runtime-access attribute may come from an OS program.
  const Case cases[] = {
      {"no Administrator password: Yes restores without a prompt", false, 0, nullptr, true, 0, 1},
      {"a cancelled prompt shows nothing more and restores nothing", true, 0, u"ab\x1b", false, 1, 0},
      {"a System Management Command skips the prompt", true, EFI_VARIABLE_BOOTSERVICE_ACCESS, nullptr, true, 0, 1},
      {"so does a non-volatile one", true, kNvBs, nullptr, true, 0, 1},
      {"one the OS could write does not", true, kBsRt, u"\x1b", false, 1, 0},
      {"nor a non-volatile one the OS could write", true, kNvBsRt, u"\x1b", false, 1, 0},
  };
  StartSetup();
  bool created = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.adminPassword && !created) {
      CreateAdminAndSave(kAdminPassword);
      created = true;
    }
    // With a password Setup is entered with it: the restricted Setup
    // refuses the restore before any prompt.
    RebootSetup(c.adminPassword ? std::vector<std::u16string>{kAdminPassword} : std::vector<std::u16string>{});
    if (c.smcInProgress != 0) {
      ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SmcInProgress", SetupVariableGuid, c.smcInProgress, {1}));
    }
    UINTN asked = PasswordDialogCount();
    UINTN popups = PopupCount();
    OpenSecurity();
    EXPECT_FALSE(Boot().WasReset());
    EXPECT_EQ(asked, PasswordDialogCount());

    if (c.keys != nullptr) Keys(c.keys);
    EXPECT_EQ(c.restored, Restore());
    EXPECT_EQ(asked + c.prompts, PasswordDialogCount());
    if (!c.restored) EXPECT_EQ(popups, PopupCount());
    EXPECT_EQ(c.discards, Activity().Discards);
    if (c.smcInProgress != 0) ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"SmcInProgress", SetupVariableGuid));
  }
}

TEST_F(RestoreSecurityTest, NoFreedBufferHoldsTheEnteredPasswordUnderAllocationFailures) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_AudioAlert", SetupVariableGuid, kNvBsRt, {1, 1}));
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  OpenSecurity();
  uint64_t runs = SweepAllocationFailures([&](uint64_t) {
    platform::ClearShownPasswordDialogs(passwords_);
    Type({kWrongPassword});
    ASSERT_TRUE(Browser().SelectPrompt(kRestore));
    EXPECT_FALSE(RunUntilReset([&] { Browser().Activate(); }));
    platform::ClearShownPasswordDialogs(passwords_);
  });
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(0u, Activity().Discards);  // a refused entry never restores
}

}  // namespace
