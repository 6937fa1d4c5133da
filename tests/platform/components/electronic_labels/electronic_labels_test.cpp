// Advanced > Electronic Labels from the platform's label variables: shown
// when the machine has labels, each entry's label in a pop-up.
#include "platform/components/electronic_labels/electronic_labels.h"

#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/support/platform_state.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// Writes each character low byte first and ends with a two-byte zero, so u"A" becomes 41 00 00 00
// and an empty text still gives two bytes.
Bytes Ucs2(const std::u16string &text) {
  Bytes b;
  for (char16_t c : text) {
    b.push_back(UINT8(c));
    b.push_back(UINT8(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Labels reach the machine through the profile, not through later writes. Profile() reads labels_
// when it is called, so a derived fixture has to fill labels_ before it calls the base SetUp.
class ElectronicLabelsTest : public SetupTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SetupTest::Profile();
    for (const auto &[name, text] : labels_) {
      profile.variables.push_back({name, platform::kPlatformStateGuid, kNvBs, Ucs2(text)});
    }
    return profile;
  }
  // Brings the machine to an open Advanced formset. popups_ is looked up anew on each call, so a
  // test that restarts the machine must call Start() again before it uses popups_. A failed ASSERT
  // here leaves only this helper, not the calling test.
  void Start() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &p));
    popups_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(p));
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), &kAdvancedFormsetGuid));
  }
  // Looks for an exact prompt among the statements the browser currently gives, so the answer
  // depends on which form was opened last.
  bool Visible(const std::u16string &prompt) {
    for (const host::BrowserStatement &s : Browser().Statements()) {
      if (s.Prompt == prompt) return true;
    }
    return false;
  }
  std::vector<std::pair<std::u16string, std::u16string>> labels_;
  platform::SetupDialogInstance *popups_ = nullptr;
};

TEST_F(ElectronicLabelsTest, AMachineWithoutLabelsShowsNoEntry) {
  Start();
  // Bytes(10, 0) is ten zero bytes, not the two values 10 and 0. The variable is expected to exist
  // even when there is no label.
  EXPECT_EQ(Bytes(10, 0), GetVariable(u"ElectronicLabel", SetupVariableGuid));
  EXPECT_FALSE(Visible(u"Electronic Labels"));
}

class WithLabels : public ElectronicLabelsTest {
 protected:
  void SetUp() override {
    // The two line feeds in the WLAN text are what later makes three dialog lines. The WLAN label
    // stands first, and the removal test relies on that when it erases labels_.begin().
    labels_ = {{u"ElectronicLabelWLAN", u"WLAN module AX-200\nFCC ID: TEST-WLAN-01\nIC: 1000A-01"},
               {u"ElectronicLabelSystem", u"Model TS-1\nMade in Testland"}};
    ElectronicLabelsTest::SetUp();
  }
};

TEST_F(WithLabels, TheEntriesOfTheLabelsShowTheirLines) {
  Start();
  // Ten flags, with 0, 2 and 8 set. Byte 2 follows the WLAN label: the removal test expects the
  // same bytes with only that one cleared. The extra parentheses keep the macro from splitting the
  // braces at their commas.
  EXPECT_EQ((Bytes{1, 0, 1, 0, 0, 0, 0, 0, 1, 0}), GetVariable(u"ElectronicLabel", SetupVariableGuid));
  ASSERT_TRUE(Browser().SelectPrompt(u"Electronic Labels"));
  ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  EXPECT_TRUE(Visible(u"WLAN Electronic Label"));
  EXPECT_TRUE(Visible(u"System Electronic Label"));
  EXPECT_FALSE(Visible(u"WWAN Electronic Label"));
  EXPECT_FALSE(Visible(u"Bluetooth Electronic Label"));

  ASSERT_TRUE(Browser().SelectPrompt(u"WLAN Electronic Label"));
  ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  // Dialogs are recorded in the order shown, so the one just opened is at count - 1 whatever came
  // before it.
  const platform::ShownDialog *shown = platform::ShownDialogAt(popups_, platform::ShownDialogCount(popups_) - 1);
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(u"WLAN Electronic Label", std::u16string(shown->Title));
  ASSERT_EQ(3u, shown->LineCount);
  EXPECT_EQ(u"WLAN module AX-200", std::u16string(shown->Lines[0].Text));
  EXPECT_EQ(u"FCC ID: TEST-WLAN-01", std::u16string(shown->Lines[1].Text));
  EXPECT_EQ(u"IC: 1000A-01", std::u16string(shown->Lines[2].Text));
}

class WithALongLabel : public ElectronicLabelsTest {
 protected:
  void SetUp() override {
    // 15 characters up to the line feed, 3000 of filler and the terminator make 3016 units, or
    // 6032 bytes.
    labels_ = {{u"ElectronicLabelNIC", u"NIC module X-1\n" + std::u16string(3000, u'x')}};  // past 4 KiB
    ElectronicLabelsTest::SetUp();
  }
};

TEST_F(WithALongLabel, IsShownCut) {
  Start();
  // Calls the handler directly with the arguments of a selection, so no form has to be walked
  // through first.
  HandlerArgs args{};
  args.QuestionId = question_id::kNicElectronicLabel;
  args.Action = EFI_BROWSER_ACTION_CHANGING;
  ASSERT_EQ(EFI_SUCCESS, platform::ElectronicLabelHandler(&args));
  const platform::ShownDialog *shown = platform::ShownDialogAt(popups_, platform::ShownDialogCount(popups_) - 1);
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(u"NIC Electronic Label", std::u16string(shown->Title));
  // Only the first line is pinned down. How much of the 3000 characters is kept is left open.
  EXPECT_EQ(u"NIC module X-1", std::u16string(shown->Lines[0].Text));
}

TEST_F(WithLabels, ALabelRemovedIsHiddenAtTheNextStartAndSaidWhenAsked) {
  Start();
  // The label is deleted while the driver is still running, so the handler has to look at the
  // variable when asked and cannot rely on what was found at the start.
  Browser().Exit();
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"ElectronicLabelWLAN", platform::kPlatformStateGuid));
  HandlerArgs args{};
  args.QuestionId = question_id::kWlanElectronicLabel;
  args.Action = EFI_BROWSER_ACTION_CHANGING;
  ASSERT_EQ(EFI_SUCCESS, platform::ElectronicLabelHandler(&args));
  const platform::ShownDialog *shown = platform::ShownDialogAt(popups_, platform::ShownDialogCount(popups_) - 1);
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(u"No electronic label is recorded for this device.", std::u16string(shown->Lines[0].Text));

  labels_.erase(labels_.begin());  // the profile no longer brings it back
  // Profile() would supply the WLAN label again if it were still in labels_. After the restart
  // only the System label is left, so byte 2 turns from 1 to 0.
  PowerCycle();
  Start();
  EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}), GetVariable(u"ElectronicLabel", SetupVariableGuid));
}

}  // namespace
