// Setup entered with and without the Administrator password, through the
// host browser: the platform asks for it at the "ready" signal once one is
// saved; Esc or three wrong tries give the restricted Setup, in which the
// forms gray what needs the password and the actions that would change it
// anyway are refused.
#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "tests/support/security_fixture.h"

namespace {

constexpr char16_t kAdminPassword[] = u"Qz7!kLm2";
constexpr char16_t kRefusal[] = u"Not available: Setup was entered without the BIOS Administrator Password.";
constexpr EFI_QUESTION_ID kNetworkBoot =
    question_id::kNetworkBoot;  // Advanced > Boot Options, grayed while byte 0 is 0
constexpr EFI_FORM_ID kBootOptionsForm = 0x2;

class SetupAccessTest : public SecurityTest {
 protected:
  UINT8 Changeable() { return GetVariable(u"SetupMiscMemFlags", SetupVariableGuid).value().at(0); }
  void OpenFormset(const EFI_GUID &guid, EFI_FORM_ID form = 0) {
    if (Browser().IsOpen()) Browser().Exit();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(guid), &guid, form));
  }
  std::vector<UINT8> BootOptions() { return GetVariable(u"VO_BootOptions", SetupVariableGuid).value(); }
  // "Yes" of "Apply Factory Defaults and Exit"; true when it reset.
  bool ApplyFactoryDefaults() {
    OpenFormset(kMainFormsetGuid);
    EXPECT_TRUE(Browser().SelectPrompt(u"Apply Factory Defaults and Exit"));
    EXPECT_EQ(EFI_SUCCESS, Browser().Activate());
    EXPECT_TRUE(Browser().SelectQuestion(question_id::kApplyFactoryDefaults));
    return RunUntilReset([&] { Browser().Activate(); });
  }
};

TEST_F(SetupAccessTest, ThreeWrongTriesGiveTheRestrictedSetup) {
  StartSetup();
  EXPECT_EQ(1, Changeable());  // no password: full access, nothing asked
  EXPECT_EQ(0u, PasswordDialogCount());
  CreateAdminAndSave(kAdminPassword);

  RebootSetup({u"Wrong-111", u"Wrong-222", u"Wrong-333"});
  ASSERT_EQ(7u, PasswordDialogCount());  // three entries, each refused, and the restricted notice
  for (UINTN i : {0, 2, 4}) EXPECT_EQ(platform::kShownPasswordEntry, PasswordDialog(i)->Type);
  EXPECT_EQ(std::u16string(u"Setup opens with restricted access:"), PasswordDialog(6)->Lines[0]);
  EXPECT_EQ(0, Changeable());
  std::vector<UINT8> before = BootOptions();

  // A grayed setting cannot change.
  OpenFormset(kAdvancedFormsetGuid, kBootOptionsForm);
  EXPECT_TRUE(Grayed(u"Network (PXE) Boot"));
  EXPECT_EQ(EFI_ACCESS_DENIED, Browser().SetQuestionValue(kNetworkBoot, before[0] == 0 ? 1 : 0));

  // Apply Factory Defaults is refused with a message and restarts nothing.
  UINTN popups = PopupCount();
  EXPECT_FALSE(ApplyFactoryDefaults());
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_EQ(std::vector<std::u16string>{kRefusal}, LastPopupLines());

  // So is the security restore, before it asks for anything.
  OpenSecurity();
  UINTN asked = PasswordDialogCount();
  ASSERT_TRUE(Browser().SelectPrompt(u"Restore Security Settings to Factory Defaults"));
  EXPECT_FALSE(RunUntilReset([&] { Browser().Activate(); }));
  EXPECT_EQ(asked, PasswordDialogCount());
  EXPECT_EQ(std::vector<std::u16string>{kRefusal}, LastPopupLines());
  EXPECT_EQ(before, BootOptions());

  // The right password at the next start gives full access again.
  RebootSetup({kAdminPassword});
  EXPECT_EQ(1, Changeable());
  OpenFormset(kAdvancedFormsetGuid, kBootOptionsForm);
  EXPECT_FALSE(Grayed(u"Network (PXE) Boot"));
  EXPECT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kNetworkBoot, before[0] == 0 ? 1 : 0));
  EXPECT_TRUE(ApplyFactoryDefaults());
  ExpectNoPasswordInFiles();
}

TEST_F(SetupAccessTest, EscAtTheEntryGivesTheRestrictedSetupAndCheckPasswordRefusesTheFourthTry) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  RebootSetup();  // no keys: the entry is cancelled
  EXPECT_EQ(0, Changeable());
  EXPECT_EQ(platform::kShownMessageList, PasswordDialog(PasswordDialogCount() - 1)->Type);

  // The change flow's old-password check counts the wrong tries of the boot.
  OpenSecurity();
  PasswordInfo info{};
  UINTN size = sizeof(info);
  UINT64 count = 0;
  ASSERT_EQ(EFI_SUCCESS, Service()->GetPasswordInfo(u"AdminPW", u"", &size, &info, &count));
  for (const char16_t *wrong : {u"Wrong-111", u"Wrong-222", u"Wrong-333"}) {
    EXPECT_FALSE(Service()->CheckPassword(info.PasswordHandle, 1, nullptr, wrong, 18));
  }
  std::u16string right = kAdminPassword;
  EXPECT_FALSE(Service()->CheckPassword(info.PasswordHandle, 1, nullptr, right.c_str(), right.size() * 2));
  typed_.push_back(right);
}

}  // namespace
