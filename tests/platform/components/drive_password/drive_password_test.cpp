// Security > Hard Drive Utilities > Diskward on the host platform: the drive
// list from the profile's drives, the drive's state in the forms, and the
// drive passwords set, changed and disabled through the password dialog,
// with every refusal said and nothing changed.
#include "platform/components/drive_password/drive_password.h"

#include <optional>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "platform/components/drive_password/drive_list.h"
#include "platform/components/drive_password/drive_unlock.h"
#include "platform/host/drives/drive_security.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/security_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// VO_Diskward of a drive: +0 feature, +1 enabled, +2 frozen, +3 locked or
// out of tries, +8 master password set.
Bytes Diskward(UINT8 enabled, UINT8 frozen, UINT8 stuck, UINT8 master) {
  return Bytes{1, enabled, frozen, stuck, 0, 0, 0, 0, master, 0, 0, 0};
}

constexpr char16_t kSystemDrive[] = u"Drive 1: SATA SSD 512GB";
constexpr char16_t kSecondDrive[] = u"Drive 2: NVMe SSD 256GB (no drive password feature)";

class DrivePasswordTest : public SecurityTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SecurityTest::Profile();
    if (drives_) profile.drives = *drives_;
    return profile;
  }
  Bytes Stored() { return GetVariable(u"VO_Diskward", SetupVariableGuid).value_or(Bytes{}); }
  Bytes Pending() {
    const std::vector<UINT8> *data = Browser().PendingData("VO_Diskward");
    return data != nullptr ? *data : Bytes{};
  }
  // Security > Hard Drive Utilities > Diskward, then the drive.
  void OpenDriveList() {
    OpenSecurity();
    ASSERT_EQ(EFI_SUCCESS, Press(u"Hard Drive Utilities"));
    ASSERT_EQ(EFI_SUCCESS, Press(u"Diskward/Automatic Diskward"));
  }
  void OpenSystemDrive() {
    OpenDriveList();
    ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
    ASSERT_EQ(u"Diskward Security Options", Browser().FormTitle());
  }
  // Runs an action as Enter does, with the passwords typed into its dialogs.
  void Act(const std::u16string &prompt, std::initializer_list<std::u16string> typed) {
    Type(typed);
    ASSERT_EQ(EFI_SUCCESS, Press(prompt));
  }
  std::u16string Said() {
    std::vector<std::u16string> lines = LastPopupLines();
    return lines.empty() ? u"" : lines[0];
  }
  // Calls an action handler as the browser does, for entries the forms hide.
  void Call(EFI_QUESTION_ID question) {
    HandlerArgs args{};
    args.QuestionId = question;
    args.Action = EFI_BROWSER_ACTION_CHANGING;
    ASSERT_EQ(EFI_SUCCESS, platform::DrivePasswordActionHandler(&args));
  }
  // A start as the platform makes it: the driver, the passwords of the
  // locked drives (Typed, then Esc), the "ready" signal.
  void StartUnlocking(std::initializer_list<std::u16string> typed) {
    StartSetup(false);
    Type(typed);
    Keys(u"\x1b");
    ASSERT_EQ(EFI_SUCCESS, platform::UnlockDrives(SystemTable()));
    platform::ClearShownPasswordDialogs(passwords_);  // the Esc not used
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  }
  void Restart(std::initializer_list<std::u16string> typed) {
    if (Browser().IsOpen()) Browser().Exit();
    Pool().SetFreeHook(nullptr);
    Reboot();
    StartUnlocking(typed);
  }
  static host::DriveProfile SystemDrive() {
    host::DriveProfile d;
    d.model = "SATA SSD 512GB";
    d.securitySupported = true;
    return d;
  }

  std::optional<std::vector<host::DriveProfile>> drives_;
};

TEST_F(DrivePasswordTest, TheListShowsTheProfilesDrivesAndTheOptionsFollowTheChosenOne) {
  StartSetup();
  EXPECT_EQ(Diskward(0, 0, 0, 0), Stored());
  OpenDriveList();
  std::vector<host::BrowserStatement> shown = Browser().Statements();
  std::vector<std::u16string> prompts;
  for (const host::BrowserStatement &s : shown) {
    if (!s.Prompt.empty()) prompts.push_back(s.Prompt);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Select a Drive", kSystemDrive, kSecondDrive}), prompts);
  ASSERT_TRUE(Browser().SelectPrompt(kSystemDrive));
  EXPECT_FALSE(Browser().SelectPrompt(kSecondDrive));  // a line of text, not an entry

  ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
  EXPECT_TRUE(Visible(u"Set Diskward Master Password"));
  EXPECT_TRUE(Visible(u"Enable Diskward"));
  EXPECT_TRUE(Grayed(u"Automatic Diskward"));  // no Administrator password
  EXPECT_FALSE(Visible(u"Change Diskward User Password"));
  EXPECT_FALSE(Visible(u"Disable Diskward"));
  EXPECT_FALSE(Visible(u"The hard drive's security state cannot be changed."));
}

TEST_F(DrivePasswordTest, EnableChangeAndDisableFollowTheDriveAndKeepNoPassword) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Enable Diskward", {u"User#2027", u"User#2027"});
  EXPECT_EQ(u"Diskward is enabled on this drive.", Said());
  EXPECT_EQ(Diskward(1, 0, 0, 0), Stored());
  EXPECT_EQ(Diskward(1, 0, 0, 0), Pending());
  EXPECT_TRUE(Visible(u"Change Diskward User Password"));
  EXPECT_TRUE(Visible(u"Disable Diskward"));
  EXPECT_FALSE(Visible(u"Enable Diskward"));
  EXPECT_FALSE(Visible(u"Set Diskward Master Password"));

  Act(u"Change Diskward User Password", {u"User#2027", u"Other pw 9", u"Other pw 9"});
  EXPECT_EQ(u"The Diskward User password was changed.", Said());

  Act(u"Disable Diskward", {u"User#2027"});  // the old one
  EXPECT_EQ(u"The password is neither the drive's User nor its Master password.", Said());
  EXPECT_EQ(Diskward(1, 0, 0, 0), Stored());
  Act(u"Disable Diskward", {u"Other pw 9"});
  EXPECT_EQ(u"Diskward is disabled on this drive.", Said());
  EXPECT_EQ(Diskward(0, 0, 0, 0), Stored());
  EXPECT_TRUE(Visible(u"Enable Diskward"));

  // Each password asked for in its own masked dialog.
  ASSERT_GE(PasswordDialogCount(), 7u);
  const platform::ShownPasswordDialog *last = PasswordDialog(PasswordDialogCount() - 1);
  EXPECT_EQ(u"Disable Diskward", std::u16string(last->Title));
  EXPECT_EQ(u"Enter the Diskward User or Master Password", std::u16string(last->Lines[0]));
  EXPECT_EQ(10u, last->Masked);
  ExpectNoPasswordInFiles();
}

TEST_F(DrivePasswordTest, TheMasterPasswordDisablesAndOnlyItsOwnerChangesIt) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Set Diskward Master Password", {u"Master-1", u"Master-1"});
  EXPECT_EQ((std::vector<std::u16string>{u"The Diskward Master password was set.", u"Diskward is not enabled by it."}),
            LastPopupLines());
  EXPECT_EQ(Diskward(0, 0, 0, 1), Stored());
  Act(u"Enable Diskward", {u"UserPass", u"UserPass"});
  EXPECT_TRUE(Visible(u"Change Diskward Master Password"));
  Act(u"Change Diskward Master Password", {u"Master-2", u"Master-3", u"Master-3"});
  EXPECT_EQ(u"The current password is not the drive's Master password.", Said());
  Act(u"Change Diskward Master Password", {u"Master-1", u"Master-3", u"Master-3"});
  EXPECT_EQ(u"The Diskward Master password was changed.", Said());
  Act(u"Disable Diskward", {u"Master-3"});
  EXPECT_EQ(u"Diskward is disabled on this drive.", Said());
  EXPECT_EQ(Diskward(0, 0, 0, 1), Stored());
  ExpectNoPasswordInFiles();
}

// Entries refused before the drive is asked: each says why, nothing changes.
struct Refusal {
  const char *Name;
  std::vector<std::u16string> Typed;  // into "Enable Diskward"
  std::u16string Says;
};

class RefusedEntry : public DrivePasswordTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedEntry, SaysWhyAndChangesNothing) {
  StartSetup();
  OpenSystemDrive();
  for (const std::u16string &t : GetParam().Typed) Type({t});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Enable Diskward"));
  EXPECT_EQ((std::vector<std::u16string>{GetParam().Says, u"Nothing was changed."}), LastPopupLines());
  EXPECT_EQ(Diskward(0, 0, 0, 0), Stored());
  EXPECT_TRUE(Visible(u"Enable Diskward"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEntry,
    ::testing::Values(Refusal{"Empty", {u""}, u"A drive password cannot be empty."},
                      Refusal{"TooLong", {std::u16string(33, u'x')}, u"A drive password has at most 32 characters."},
                      Refusal{"NotAscii",
                              {u"m\u00f6tley-pass"},
                              u"A drive password takes letters, digits, symbols and blanks of ASCII only."},
                      Refusal{
                          "Mismatch", {u"Abc-1234", u"Abc-1235"}, u"The new password and its confirmation differ."}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.Name); });

TEST_F(DrivePasswordTest, EscCancelsWithoutAWord) {
  StartSetup();
  OpenSystemDrive();
  UINTN popups = PopupCount();
  Type({u"Abc-1234"});
  Keys(u"\x1b");
  ASSERT_EQ(EFI_SUCCESS, Press(u"Enable Diskward"));
  EXPECT_EQ(popups, PopupCount());
  EXPECT_EQ(Diskward(0, 0, 0, 0), Stored());
}

class FewTries : public DrivePasswordTest {
 protected:
  void SetUp() override {
    host::DriveProfile d = SystemDrive();
    d.tries = 2;
    drives_ = std::vector<host::DriveProfile>{d};
    DrivePasswordTest::SetUp();
  }
};

TEST_F(FewTries, WrongPasswordsUseUpTheTriesUntilTheNextStart) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Enable Diskward", {u"Right-pw", u"Right-pw"});
  Act(u"Change Diskward User Password", {u"Wrong-pw", u"New-pw-1", u"New-pw-1"});
  EXPECT_EQ((std::vector<std::u16string>{u"The current password is not the drive's User password.",
                                         u"The drive takes 1 more wrong password until it is power cycled.",
                                         u"Nothing was changed."}),
            LastPopupLines());
  Act(u"Disable Diskward", {u"Wrong-pw"});
  EXPECT_EQ(u"No tries are left. Cycle power to manage Diskward on this drive.", LastPopupLines().at(1));
  EXPECT_EQ(Diskward(1, 0, 1, 0), Stored());
  EXPECT_EQ(Diskward(1, 0, 1, 0), Pending());
  EXPECT_TRUE(Visible(u"Cycle power to manage Diskward on this drive."));
  EXPECT_FALSE(Visible(u"Disable Diskward"));
  UINTN asked = PasswordDialogCount();
  Call(question_id::kDisableDiskward);  // the right one is refused now, unasked
  EXPECT_EQ(asked, PasswordDialogCount());
  EXPECT_EQ(u"Too many wrong passwords were entered for this drive.", Said());

  Restart({u"Right-pw"});  // the drive is power cycled with the machine: tries back, unlocked at the start
  EXPECT_EQ(Diskward(1, 0, 0, 0), Stored());
  OpenSystemDrive();
  Act(u"Disable Diskward", {u"Right-pw"});
  EXPECT_EQ(u"Diskward is disabled on this drive.", Said());
}

class FrozenDrive : public DrivePasswordTest {
 protected:
  void SetUp() override {
    host::DriveProfile d = SystemDrive();
    d.frozen = true;
    drives_ = std::vector<host::DriveProfile>{d};
    DrivePasswordTest::SetUp();
  }
};

TEST_F(FrozenDrive, ShowsThePowerCycleNoteAndRefusesEveryChange) {
  StartSetup();
  EXPECT_EQ(Diskward(0, 1, 0, 0), Stored());
  OpenSystemDrive();
  EXPECT_TRUE(Visible(u"The hard drive's security state cannot be changed."));
  EXPECT_FALSE(Visible(u"Enable Diskward"));
  EXPECT_FALSE(Visible(u"Set Diskward Master Password"));
  for (EFI_QUESTION_ID q : {question_id::kEnableDiskward, question_id::kSetDiskwardMasterPassword}) {
    UINTN asked = PasswordDialogCount();
    Call(q);
    EXPECT_EQ(asked, PasswordDialogCount());
    EXPECT_EQ((std::vector<std::u16string>{u"The drive is frozen: its security state cannot be changed.",
                                           u"Cycle power to manage Diskward on this drive.", u"Nothing was changed."}),
              LastPopupLines());
  }
  EXPECT_EQ(Diskward(0, 1, 0, 0), Stored());
}

class NoDriveSecurity : public DrivePasswordTest {
 protected:
  void SetUp() override {
    drives_ = std::vector<host::DriveProfile>{};  // as QEMU's disks: no drive security at all
    DrivePasswordTest::SetUp();
  }
};

TEST_F(NoDriveSecurity, LeavesVoDiskwardZeroAndTheListEmpty) {
  StartSetup(false);
  UINT32 attributes = 0;
  ASSERT_TRUE(GetVariable(u"VO_Diskward", SetupVariableGuid, &attributes));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_Diskward", SetupVariableGuid, attributes, Diskward(1, 1, 0, 1)));
  ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  EXPECT_EQ(Bytes(12, 0), Stored());
  OpenDriveList();
  for (const host::BrowserStatement &s : Browser().Statements()) EXPECT_FALSE(s.Selectable) << "a drive entry";
}

TEST_F(DrivePasswordTest, AutomaticDiskwardIsRefusedAndTheBoxStaysClear) {
  StartSetup();
  EFI_IFR_TYPE_VALUE on{};
  on.b = 1;
  HandlerArgs args{};
  args.QuestionId = question_id::kAutomaticDiskward;
  args.Action = EFI_BROWSER_ACTION_CHANGING;
  args.Type = EFI_IFR_TYPE_BOOLEAN;
  args.Value = &on;
  EXPECT_EQ(EFI_ABORTED, platform::AutomaticDiskwardHandler(&args));
  EXPECT_EQ(u"Automatic Diskward is not offered on this platform:", Said());
  on.b = 0;
  EXPECT_EQ(EFI_SUCCESS, platform::AutomaticDiskwardHandler(&args));
}

TEST_F(DrivePasswordTest, ALockedDriveIsAskedForAtTheStartAndStaysLockedWithoutItsPassword) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Enable Diskward", {u"UserPass", u"UserPass"});
  Restart({u"wrong-1", u""});                 // a wrong one, an empty one, then Esc
  EXPECT_EQ(Diskward(1, 0, 1, 0), Stored());  // locked: the state cannot be changed
  EXPECT_EQ((std::vector<std::u16string>{u"Drive 1: SATA SSD 512GB stays locked.",
                                         u"Its Diskward settings cannot be changed until it is unlocked at a start."}),
            LastPopupLines());
  OpenSystemDrive();
  EXPECT_TRUE(Visible(u"Cycle power to manage Diskward on this drive."));
  EXPECT_FALSE(Visible(u"Disable Diskward"));
  UINTN popups = PopupCount();
  Call(question_id::kDisableDiskward);
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_EQ(u"The drive is locked: its security state cannot be changed.", Said());

  Restart({u"UserPass"});
  EXPECT_EQ(Diskward(1, 0, 0, 0), Stored());
  ExpectNoPasswordInFiles();
}

TEST_F(DrivePasswordTest, ALockedDriveLeftAfterTheLastEntryAtTheStartSaysItStaysLocked) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Enable Diskward", {u"UserPass", u"UserPass"});
  Browser().Exit();
  Reboot();
  StartSetup(false);
  Type({u"", u"", u"", u"", u"", u"", u"", u""});  // every entry the start takes, each refused
  ASSERT_EQ(EFI_SUCCESS, platform::UnlockDrives(SystemTable()));
  ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  EXPECT_EQ(Diskward(1, 0, 1, 0), Stored());
  EXPECT_EQ((std::vector<std::u16string>{u"Drive 1: SATA SSD 512GB stays locked.",
                                         u"Its Diskward settings cannot be changed until it is unlocked at a start."}),
            LastPopupLines());
}

TEST_F(DrivePasswordTest, AListThatCannotBeMadeLeavesTheFormAsItWasAndNothingAllocated) {
  StartSetup(false);
  VOID *p = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kDriveSecurityProtocolGuid, nullptr, &p));
  auto *drives = static_cast<DriveSecurityProtocol *>(p);
  auto listed = [&] {
    OpenDriveList();
    size_t entries = 0;
    for (const host::BrowserStatement &s : Browser().Statements()) entries += s.Prompt.rfind(u"Drive ", 0) == 0;
    Browser().Exit();
    return entries;
  };
  size_t live = Pool().LiveBlocks();
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    EFI_STATUS status = platform::ShowDriveList(BootServices(), drives);
    EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
    if (status == EFI_SUCCESS) return;
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
    EXPECT_EQ(0u, listed()) << "allocation " << nth;
  });
  EXPECT_GT(hits, 0u);
  EXPECT_EQ(2u, listed());
  ASSERT_EQ(EFI_SUCCESS, platform::ShowDriveList(BootServices(), drives));
  EXPECT_EQ(2u, listed());  // listed again in place of the old list, not beside it
}

TEST_F(DrivePasswordTest, TheDriveKeepsItsPasswordsAcrossAPowerCycle) {
  StartSetup();
  OpenSystemDrive();
  Act(u"Set Diskward Master Password", {u"Master-1", u"Master-1"});
  Act(u"Enable Diskward", {u"UserPass", u"UserPass"});
  Browser().Exit();
  Pool().SetFreeHook(nullptr);
  PowerCycle();
  StartUnlocking({u"Master-1"});  // the Master password unlocks too
  EXPECT_EQ(Diskward(1, 0, 0, 1), Stored());
  OpenSystemDrive();
  Act(u"Change Diskward User Password", {u"UserPass", u"UserPass2", u"UserPass2"});
  EXPECT_EQ(u"The Diskward User password was changed.", Said());
  ExpectNoPasswordInFiles();
}

}  // namespace
