#include "driver/hii/popup.h"

#include "content/string_ids.h"
#include "driver/base/pool.h"
#include "driver/content/string_packages.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/package_list.h"
#include "platform/components/dialog/setup_dialog.h"
#include "tests/driver/hii/hii_support_fixture.h"
#include "tests/driver/hii/string_package_builder.h"

namespace {

class Popups : public HiiSupportTest {
 protected:
  void SetUp() override {
    HiiSupportTest::SetUp();
    // SharedStrings is virtual and called from SetUp, when the derived fixture is fully
    // constructed, so an override can safely use its own members.
    ASSERT_NE(AddPackageList(&kStringsPackageListGuid, nullptr, SharedStrings(), nullptr), nullptr);
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(platform::InstallSetupDialog(BootServices(), &handle, &dialog_), EFI_SUCCESS);
  }

  // The driver's own string packages, all fourteen languages.
  virtual const UINT8 *SharedStrings() { return kStringPackages; }

  // Gives null when nothing has been shown, so tests assert on it before reading the record.
  const platform::ShownDialog *Last() {
    UINTN count = platform::ShownDialogCount(dialog_);
    return count == 0 ? nullptr : platform::ShownDialogAt(dialog_, count - 1);
  }

  std::u16string English(EFI_STRING_ID id) {
    CHAR16 *text = GetStringInLanguage(FirstShared(), id, "en-US");
    // The text is copied before the pool buffer is freed, and a missing string becomes a visible
    // marker.
    std::u16string result = text != nullptr ? text : u"(null)";
    PoolFree(text);
    return result;
  }

  EFI_HII_HANDLE FirstShared() {
    EFI_HII_HANDLE *handles = ListPackageListHandles(&kStringsPackageListGuid);
    EFI_HII_HANDLE handle = handles != nullptr ? handles[0] : nullptr;
    // This frees just the array; the handle taken from it still names the registered list.
    PoolFree(handles);
    return handle;
  }

  platform::SetupDialogInstance *dialog_ = nullptr;
};

TEST_F(Popups, MessageBoxShowsTitleLinesInOrderAndOneButton) {
  // After the title and two zero options come the button text, the line count and then that many
  // line ids. Here 571 is the button "Confirm", and 3 announces 567, 568 and the blank line. The
  // count must match the ids that follow, as they are variable arguments.
  EXPECT_EQ(MessageBox(kStrJumperErrorTitle, 0, 0, 571, 3, 567, 568, kStrJumperBlankLine), EFI_SUCCESS);
  const platform::ShownDialog *shown = Last();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Type, platform::kShownPopup);
  EXPECT_EQ(std::u16string(shown->Title), u"Clear Password Jumper Error");
  ASSERT_EQ(shown->LineCount, 3u);
  EXPECT_EQ(std::u16string(shown->Lines[0].Text), u"  Clear Password Jumper has been removed.");
  EXPECT_EQ(std::u16string(shown->Lines[1].Text), u"     Replace jumper to set a password.");
  EXPECT_EQ(std::u16string(shown->Lines[2].Text), u"");  // an empty text is an empty line
  for (UINTN i = 0; i < 3; ++i) EXPECT_EQ(shown->Lines[i].Kind, kDialogLineNormal);
  ASSERT_EQ(shown->ButtonCount, 1u);
  EXPECT_EQ(std::u16string(shown->Buttons[0].Text), u"Confirm");
  EXPECT_EQ(shown->Buttons[0].Value, 0u);
  EXPECT_EQ(shown->Option1, 0);
  EXPECT_EQ(shown->Option2, 0);
}

TEST_F(Popups, MessageBoxReturnsWhatThePopupReturned) {
  platform::DialogAnswer dismissed{EFI_ABORTED, 0, nullptr};
  // The queued answer is what the popup returns next, and MessageBox must hand that status on
  // unchanged.
  ASSERT_EQ(platform::QueueDialogAnswer(dialog_, &dismissed), EFI_SUCCESS);
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, kStrInvalidFeatureByte), EFI_ABORTED);
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(std::u16string(Last()->Lines[0].Text), u"Invalid Feature Byte - CRC failed");
}

TEST_F(Popups, MessageBoxRefusals) {
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gServices.SetupDialog, nullptr) << "LineCount 0 does not look for the protocol";
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, 9999), EFI_NOT_FOUND);
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, 9999, 1, kStrOk), EFI_NOT_FOUND);
  EXPECT_EQ(platform::ShownDialogCount(dialog_), 0u);
}

TEST_F(Popups, TextsFollowThePlatformLanguage) {
  SetPlatformLanguage("ko-KR");
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, kStrInvalidFeatureByte), EFI_SUCCESS);
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(std::u16string(Last()->Title), u"Feature Byte");

  SetPlatformLanguage("fr-FR");
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, kStrInvalidFeatureByte), EFI_SUCCESS);
  CHAR16 *french = GetStringInLanguage(FirstShared(), kStrFeatureByte, "fr-FR");
  // Expects the French text if the package has one and the English text otherwise, so the check
  // holds for both cases.
  std::u16string expected = french != nullptr ? french : English(kStrFeatureByte);
  PoolFree(french);
  EXPECT_EQ(std::u16string(Last()->Title), expected);
}

// The texts of the jumper box alone, so that a sweep stays quick.
class PopupSweeps : public Popups {
 protected:
  const UINT8 *SharedStrings() override {
    // Between ids 1 and 567 the builder writes one skip of 565, since the next id after 1 is 2.
    // The ids from 568 to 571 follow on without a skip.
    small_ = BuildStringPackageArray({{"en-US",
                                       {{1, u"English"},
                                        {567, u"  Clear Password Jumper has been removed."},
                                        {568, u"     Replace jumper to set a password."},
                                        {569, u""},
                                        {570, u"Clear Password Jumper Error"},
                                        {571, u"Confirm"}}}});
    return small_.data();
  }
  // Owns the bytes behind the pointer that SharedStrings returns, so they stay valid after that
  // call.
  std::vector<UINT8> small_;
};

TEST_F(PopupSweeps, MessageBoxSweep) {
  SweepAllocations([&](uint64_t failing) {
    // Clears the record of earlier runs, so the counts below concern this run alone.
    platform::ClearShownDialogs(dialog_);
    EFI_STATUS status = MessageBox(kStrJumperErrorTitle, 0, 0, 571, 3, 567, 568, kStrJumperBlankLine);
    if (status == EFI_SUCCESS) {
      // A failed lookup in the platform language is answered in English.
      EXPECT_EQ(platform::ShownDialogCount(dialog_), 1u);
    } else {
      // A record that cannot be had, or a text that cannot be looked up.
      EXPECT_NE(failing, 0u);
      EXPECT_TRUE(status == EFI_OUT_OF_RESOURCES || status == EFI_NOT_FOUND) << std::hex << status;
      EXPECT_EQ(platform::ShownDialogCount(dialog_), 0u) << "nothing is shown";
    }
  });
}

TEST_F(Popups, AppendLineFillsTenSlots) {
  LineList lines = {};
  UINT64 count = 0;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(AppendLine(lines, &count, kStrOk), EFI_SUCCESS);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(AppendLine(lines, &count, kStrOk), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(std::u16string(lines[9]), u"OK");
  FreeLineList(lines);
  for (CHAR16 *slot : lines) EXPECT_EQ(slot, nullptr);

  count = 0;
  EXPECT_EQ(AppendLine(lines, &count, 9999), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(lines[0], nullptr);
  EXPECT_EQ(AppendLine(nullptr, &count, kStrOk), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendLine(lines, nullptr, kStrOk), EFI_INVALID_PARAMETER);
}

TEST_F(PopupSweeps, AppendLineSweep) {
  SweepAllocations([&](uint64_t failing) {
    LineList swept = {};
    UINT64 n = 0;
    EFI_STATUS status = AppendLine(swept, &n, 571);
    // A failed allocation surfaces as a text that was not found. Success is also accepted then,
    // because the English lookup can still deliver the text.
    EXPECT_TRUE(status == EFI_SUCCESS || (failing != 0 && status == EFI_NOT_FOUND));
    EXPECT_EQ(n, status == EFI_SUCCESS ? 1u : 0u);
    FreeLineList(swept);
  });
}

class PopupsWithoutDialog : public HiiSupportTest {};

TEST_F(PopupsWithoutDialog, ProtocolAbsentIsNotFound) {
  ASSERT_NE(AddPackageList(&kStringsPackageListGuid, nullptr, kStringPackages, nullptr), nullptr);
  SetupDialogProtocol *dialog = reinterpret_cast<SetupDialogProtocol *>(1);
  EXPECT_EQ(GetSetupDialog(&dialog), EFI_NOT_FOUND);
  EXPECT_EQ(dialog, nullptr);
  EXPECT_EQ(MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, kStrInvalidFeatureByte), EFI_NOT_FOUND);

  // Found once it is installed, and kept.
  EFI_HANDLE handle = nullptr;
  platform::SetupDialogInstance *instance = nullptr;
  ASSERT_EQ(platform::InstallSetupDialog(BootServices(), &handle, &instance), EFI_SUCCESS);
  ASSERT_EQ(GetSetupDialog(&dialog), EFI_SUCCESS);
  EXPECT_EQ(platform::SetupDialogFromProtocol(dialog), instance);
  EXPECT_EQ(gServices.SetupDialog, dialog);
}

}  // namespace
