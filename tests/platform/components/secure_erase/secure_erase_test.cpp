// Security > Hard Drive Utilities > Secure Erase on the host platform: the
// list of the profile's drives in "Select a Drive", the warning, the drive's
// password where it has one, and the erase the drive records; refusals said
// with nothing erased, and the one line a machine without drive security
// (as on real firmware) shows.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/drive_password/drive_unlock.h"
#include "platform/components/secure_erase/secure_erase.h"
#include "platform/host/drives/drive_security.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/security_fixture.h"

namespace {

constexpr char16_t kSystemDrive[] = u"Drive 1: SATA SSD 512GB";
constexpr char16_t kSecondDrive[] = u"Drive 2: NVMe SSD 256GB (no drive security feature: no Secure Erase)";
constexpr char16_t kWarning[] = u"WARNING: all data on Drive 1: SATA SSD 512GB will be erased.";

class SecureEraseTest : public SecurityTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SecurityTest::Profile();
    if (drives_) profile.drives = *drives_;
    return profile;
  }
  // How often each drive was erased (empty: never any).
  std::vector<uint32_t> Erasures() {
    std::vector<UINT8> bytes =
        GetVariable(host::kDriveErasuresName, host::kDriveSecurityStateGuid).value_or(std::vector<UINT8>{});
    std::vector<uint32_t> counts(bytes.size() / 4);
    if (!counts.empty()) std::memcpy(counts.data(), bytes.data(), counts.size() * 4);
    return counts;
  }
  UINT16 DriveState(UINTN index) {
    VOID *p = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kDriveSecurityProtocolGuid, nullptr, &p));
    auto *drives = static_cast<DriveSecurityProtocol *>(p);
    DriveSecurityInfo info{};
    EXPECT_EQ(EFI_SUCCESS, drives->GetDriveInfo(drives, index, &info));
    return info.State;
  }
  void Open(const std::u16string &entry) {
    OpenSecurity();
    ASSERT_EQ(EFI_SUCCESS, Press(u"Hard Drive Utilities"));
    ASSERT_EQ(EFI_SUCCESS, Press(entry));
  }
  std::vector<std::u16string> Prompts() {
    std::vector<std::u16string> prompts;
    for (const host::BrowserStatement &s : Browser().Statements()) {
      if (!s.Prompt.empty()) prompts.push_back(s.Prompt);
    }
    return prompts;
  }
  // Chooses the system drive in the Secure Erase list, answering the
  // warning with Yes (button 0) or No (button 1).
  void EraseSystemDrive(bool yes) {
    platform::DialogAnswer answer{EFI_SUCCESS, yes ? 0u : 1u, nullptr};
    ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &answer));
    ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
  }
  std::vector<std::u16string> PopupLines(UINTN index) {
    std::vector<std::u16string> lines;
    const platform::ShownDialog *d = platform::ShownDialogAt(popups_, index);
    for (UINTN i = 0; d != nullptr && i < d->LineCount; ++i) lines.push_back(d->Lines[i].Text);
    return lines;
  }
  // Diskward's User (and Master) password on the system drive.
  void EnableDiskward(const std::u16string &user, const std::u16string &master) {
    Open(u"Diskward/Automatic Diskward");
    ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
    Type({master, master});
    ASSERT_EQ(EFI_SUCCESS, Press(u"Set Diskward Master Password"));
    Type({user, user});
    ASSERT_EQ(EFI_SUCCESS, Press(u"Enable Diskward"));
    ASSERT_NE(0, DriveState(0) & kDriveSecurityEnabled);
  }

  std::optional<std::vector<host::DriveProfile>> drives_;
};

TEST_F(SecureEraseTest, ADriveWithoutAPasswordIsErasedAfterTheWarningAndKeepsNone) {
  StartSetup();
  Open(u"Secure Erase");
  EXPECT_EQ((std::vector<std::u16string>{u"Select a Drive", kSystemDrive, kSecondDrive}), Prompts());
  EXPECT_FALSE(Browser().SelectPrompt(kSecondDrive));  // a line of text, not an entry
  UINTN popups = PopupCount();
  UINTN asked = PasswordDialogCount();
  EraseSystemDrive(true);
  ASSERT_EQ(popups + 2, PopupCount());
  EXPECT_EQ((std::vector<std::u16string>{kWarning, u"It cannot be recovered afterwards.", u"Erase the drive?"}),
            PopupLines(popups));
  EXPECT_EQ((std::vector<std::u16string>{u"Drive 1: SATA SSD 512GB was erased.", u"All data on it is gone."}),
            LastPopupLines());
  EXPECT_EQ(asked, PasswordDialogCount());  // nothing to ask: the platform's temporary password
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), Erasures());
  EXPECT_EQ(kDriveSecuritySupported, DriveState(0));  // no password left on it

  Browser().Exit();
  Pool().SetFreeHook(nullptr);
  PowerCycle();  // the record is the drive's own
  StartSetup();
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), Erasures());
  EXPECT_EQ(kDriveSecuritySupported, DriveState(0));  // not locked: no User password
}

TEST_F(SecureEraseTest, ADriveWithDiskwardTakesItsPasswordAndAWrongOneUsesATry) {
  StartSetup();
  EnableDiskward(u"UserPass", u"Master-1");
  Open(u"Secure Erase");
  Type({u"Wrong-pw"});
  EraseSystemDrive(true);
  EXPECT_EQ((std::vector<std::u16string>{u"The password is neither the drive's User nor its Master password.",
                                         u"The drive takes 4 more wrong passwords until it is power cycled.",
                                         u"Nothing was changed."}),
            LastPopupLines());
  EXPECT_TRUE(Erasures().empty());
  EXPECT_NE(0, DriveState(0) & kDriveSecurityEnabled);

  Type({u"Master-1"});  // the Master password erases too
  EraseSystemDrive(true);
  EXPECT_EQ((std::vector<std::u16string>{u"Drive 1: SATA SSD 512GB was erased.", u"All data on it is gone.",
                                         u"Diskward is disabled on it."}),
            LastPopupLines());
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), Erasures());
  EXPECT_EQ(kDriveSecuritySupported | kDriveMasterPasswordSet, DriveState(0));

  const platform::ShownPasswordDialog *last = PasswordDialog(PasswordDialogCount() - 1);
  EXPECT_EQ(u"Secure Erase", std::u16string(last->Title));
  EXPECT_EQ(u"Enter the drive's Diskward User or Master Password", std::u16string(last->Lines[1]));
  EXPECT_EQ(8u, last->Masked);
  ExpectNoPasswordInFiles();
}

TEST_F(SecureEraseTest, NoAtTheWarningOrEscAtThePasswordChangesNothing) {
  StartSetup();
  Open(u"Secure Erase");
  UINTN popups = PopupCount();
  EraseSystemDrive(false);
  EXPECT_EQ(popups + 1, PopupCount());  // the warning only
  EXPECT_TRUE(Erasures().empty());
  EXPECT_EQ(kDriveSecuritySupported, DriveState(0));  // no temporary password either

  EnableDiskward(u"UserPass", u"Master-1");
  Open(u"Secure Erase");
  popups = PopupCount();
  Keys(u"\x1b");
  EraseSystemDrive(true);
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_TRUE(Erasures().empty());
  EXPECT_NE(0, DriveState(0) & kDriveSecurityEnabled);
}

TEST_F(SecureEraseTest, ALockedDriveIsRefusedWithoutTheWarning) {
  StartSetup();
  EnableDiskward(u"UserPass", u"Master-1");
  Browser().Exit();
  Pool().SetFreeHook(nullptr);
  Reboot();
  StartSetup(false);
  Keys(u"\x1b");  // the drive is not unlocked at the start
  ASSERT_EQ(EFI_SUCCESS, platform::UnlockDrives(SystemTable()));
  ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  Open(u"Secure Erase");
  UINTN popups = PopupCount();
  ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_EQ((std::vector<std::u16string>{u"The drive is locked: it cannot be erased until it is unlocked at a start.",
                                         u"Nothing was changed."}),
            LastPopupLines());
  EXPECT_TRUE(Erasures().empty());
}

class FrozenDriveErase : public SecureEraseTest {
 protected:
  void SetUp() override {
    host::DriveProfile d;
    d.model = "SATA SSD 512GB";
    d.securitySupported = true;
    d.frozen = true;
    drives_ = std::vector<host::DriveProfile>{d};
    SecureEraseTest::SetUp();
  }
};

TEST_F(FrozenDriveErase, IsRefusedWithoutTheWarning) {
  StartSetup();
  Open(u"Secure Erase");
  UINTN popups = PopupCount();
  ASSERT_EQ(EFI_SUCCESS, Press(kSystemDrive));
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_EQ((std::vector<std::u16string>{u"The drive is frozen: it cannot be erased now.",
                                         u"Cycle power to erase this drive.", u"Nothing was changed."}),
            LastPopupLines());
  EXPECT_TRUE(Erasures().empty());
  EXPECT_EQ(kDriveSecuritySupported | kDriveSecurityFrozen, DriveState(0));
}

class EraseWithoutDriveSecurity : public SecureEraseTest {
 protected:
  void SetUp() override {
    drives_ = std::vector<host::DriveProfile>{};  // as QEMU's disks: no DriveSecurityProtocol
    SecureEraseTest::SetUp();
  }
};

TEST_F(EraseWithoutDriveSecurity, TheFormSaysThatNoDriveSupportsSecureErase) {
  StartSetup();
  Open(u"Secure Erase");
  EXPECT_EQ((std::vector<std::u16string>{u"Select a Drive", u"No drive supports Secure Erase."}), Prompts());
  for (const host::BrowserStatement &s : Browser().Statements()) EXPECT_FALSE(s.Selectable) << "an entry";
}

TEST_F(SecureEraseTest, AListThatCannotBeMadeLeavesTheFormAsItWasAndNothingAllocated) {
  StartSetup(false);
  VOID *p = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kDriveSecurityProtocolGuid, nullptr, &p));
  for (auto *drives : {static_cast<DriveSecurityProtocol *>(p), static_cast<DriveSecurityProtocol *>(nullptr)}) {
    SCOPED_TRACE(drives != nullptr ? "drives" : "no drives");
    auto listed = [&] {
      Open(u"Secure Erase");
      size_t lines = Prompts().size() - 1;  // after the title
      Browser().Exit();
      return lines;
    };
    size_t before = listed();
    size_t live = Pool().LiveBlocks();
    uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = platform::ShowEraseList(BootServices(), drives);
      EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
      if (status == EFI_SUCCESS) return;
      EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
      EXPECT_EQ(before, listed()) << "allocation " << nth;
    });
    EXPECT_GT(hits, 0u);
    ASSERT_EQ(EFI_SUCCESS, platform::ShowEraseList(BootServices(), drives));
    EXPECT_EQ(drives != nullptr ? 2u : 1u, listed());  // in place of the old list, not beside it
  }
}

}  // namespace
