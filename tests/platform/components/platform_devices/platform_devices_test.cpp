// Advanced's device questions carried out by the platform: the forms show
// what the profile's devices offer, a saved choice is in force at the next
// start, and a choice the machine cannot take is refused with a pop-up.
#include <optional>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/platform_devices/platform_devices.h"
#include "platform/components/support/platform_state.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

const Bytes kSystemMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes kLanMac = {0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
const Bytes kCustomMac = {0x02, 0x01, 0x02, 0x03, 0x04, 0x05};

class PlatformDevicesTest : public SetupTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SetupTest::Profile();
    for (const auto &[name, bytes] : devices_) {
      profile.variables.push_back({name, platform::kPlatformStateGuid, kNvBs, bytes});
    }
    return profile;
  }
  // Starts Setup with settings changeable and an Administrator password
  // recorded as set (the battery entry is grayed without one).
  void Start() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
    auto flags = GetVariable(u"SetupMiscMemFlags", SetupVariableGuid);
    ASSERT_TRUE(flags.has_value());
    (*flags)[0] = 1;
    (*flags)[1] = 1;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SetupMiscMemFlags", SetupVariableGuid, kBsRt, *flags));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &p));
    popups_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(p));
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), &kAdvancedFormsetGuid));
  }
  // The prompts visible on the form that Ref opens from Advanced.
  std::vector<std::u16string> PromptsOf(const std::u16string &ref) {
    std::vector<std::u16string> prompts;
    if (Browser().IsOpen()) Browser().Exit();
    EXPECT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), &kAdvancedFormsetGuid));
    EXPECT_TRUE(Browser().SelectPrompt(ref));
    EXPECT_EQ(EFI_SUCCESS, Browser().Activate());
    for (const host::BrowserStatement &s : Browser().Statements()) prompts.push_back(s.Prompt);
    return prompts;
  }
  static bool Has(const std::vector<std::u16string> &prompts, const std::u16string &p) {
    for (const auto &q : prompts) {
      if (q == p) return true;
    }
    return false;
  }
  UINT64 Shown(EFI_QUESTION_ID id) {
    UINT64 value = 99;
    EXPECT_TRUE(Browser().QuestionValue(id, value));
    return value;
  }
  std::optional<Bytes> State(const std::u16string &name) { return GetVariable(name, platform::kPlatformStateGuid); }
  std::u16string LastPopupLine() {
    UINTN count = platform::ShownDialogCount(popups_);
    const platform::ShownDialog *shown = count > 0 ? platform::ShownDialogAt(popups_, count - 1) : nullptr;
    return shown != nullptr && shown->LineCount > 0 ? std::u16string(shown->Lines[0].Text) : u"";
  }
  std::vector<std::pair<std::u16string, Bytes>> devices_;
  platform::SetupDialogInstance *popups_ = nullptr;
};

TEST_F(PlatformDevicesTest, AMachineWithoutTheDevicesHidesTheirEntriesAndRefusesWhatItCannotDo) {
  Start();
  EXPECT_FALSE(Has(PromptsOf(u"Built-In Device Options"), u"Backlit keyboard timeout"));
  EXPECT_FALSE(Has(PromptsOf(u"Port Options"), u"Smart Card Power Savings"));
  EXPECT_FALSE(Has(PromptsOf(u"Power Management Options"), u"Power Control"));

  const struct {
    EFI_QUESTION_ID question;
    UINT64 value;
    const char16_t *refusal;
  } refused[] = {
      {question_id::kDisableBattery, 1, u"This machine has no battery to disconnect."},
      {question_id::kHostBasedMac, platform::kMacSourceCustom, u"This machine records no custom MAC address."},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.question);
    UINT64 before = Shown(c.question);
    UINTN popups = platform::ShownDialogCount(popups_);
    EXPECT_NE(EFI_SUCCESS, Browser().SetQuestionValue(c.question, c.value));
    EXPECT_EQ(popups + 1, platform::ShownDialogCount(popups_));
    EXPECT_EQ(c.refusal, LastPopupLine());
    EXPECT_EQ(before, Shown(c.question));
  }
  // Turning the pass-through off needs no device.
  EXPECT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kHostBasedMac, platform::kMacSourceDisabled));
  // A machine without a system address shows the presence byte clear.
  EXPECT_EQ(0, (*GetVariable(u"VoHostBaseMacAddress", SetupVariableGuid))[1]);
}

class Equipped : public PlatformDevicesTest {
 protected:
  void SetUp() override {
    devices_ = {{u"DeviceBattery", {1}},           {u"DeviceKeyboardBacklight", {1}},
                {u"DeviceSmartCardReader", {1}},   {u"DevicePowerControl", {1}},
                {u"SystemMacAddress", kSystemMac}, {u"EmbeddedLanMacAddress", kLanMac},
                {u"CustomMacAddress", kCustomMac}};
    PlatformDevicesTest::SetUp();
  }
};

TEST_F(Equipped, TheSavedChoicesAreInForceAtTheNextStartAndShownAgain) {
  Start();
  EXPECT_TRUE(Has(PromptsOf(u"Built-In Device Options"), u"Backlit keyboard timeout"));
  EXPECT_TRUE(Has(PromptsOf(u"Port Options"), u"Smart Card Power Savings"));
  EXPECT_TRUE(Has(PromptsOf(u"Power Management Options"), u"Power Control"));
  EXPECT_EQ(1, (*GetVariable(u"VoHostBaseMacAddress", SetupVariableGuid))[1]);

  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kBacklightTimeout, 3));  // 1 min.
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kSmartCard, 1));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kSmartCardPowerSavings, 1));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kPowerControl, 1));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kDisableBattery, 1));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kHostBasedMac, platform::kMacSourceCustom));
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  Browser().Exit();
  EXPECT_EQ(std::nullopt, State(u"BatteryDisconnected"));  // nothing happens before the next start

  Reboot();
  Start();
  EXPECT_EQ((Bytes{60, 0}), State(u"KeyboardBacklightTimeout"));
  EXPECT_EQ((Bytes{2}), State(u"SmartCardReaderPower"));
  EXPECT_EQ((Bytes{1}), State(u"PowerControlState"));
  EXPECT_EQ(kCustomMac, State(u"PassThroughMacAddress"));
  EXPECT_EQ((Bytes{1}), State(u"BatteryDisconnected"));
  EXPECT_EQ(3u, Shown(question_id::kBacklightTimeout));
  EXPECT_EQ(1u, Shown(question_id::kSmartCardPowerSavings));
  EXPECT_EQ(1u, Shown(question_id::kPowerControl));
  EXPECT_EQ(0u, Shown(question_id::kDisableBattery));  // one-shot: carried out, back to "Do not disable"
}

TEST_F(Equipped, ThePassedThroughAddressFollowsTheSourceAndTheEmbeddedLanChoice) {
  const struct {
    UINT8 source;
    UINT8 reuse;
    std::optional<Bytes> address;
  } cases[] = {
      {platform::kMacSourceDisabled, 0, std::nullopt}, {platform::kMacSourceDisabled, 1, std::nullopt},
      {platform::kMacSourceSystem, 0, kSystemMac},     {platform::kMacSourceCustom, 0, kCustomMac},
      {platform::kMacSourceSystem, 1, kLanMac},        {platform::kMacSourceCustom, 1, kLanMac},
  };
  Start();
  Browser().Exit();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.source) << "/" << int(c.reuse));
    auto mac = GetVariable(u"VoHostBaseMacAddress", SetupVariableGuid);
    auto lan = GetVariable(u"VoHBMAEmbeddedLanConfig", SetupVariableGuid);
    ASSERT_TRUE(mac && lan);
    (*mac)[0] = c.source;
    (*lan)[0] = c.reuse;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VoHostBaseMacAddress", SetupVariableGuid, kNvBsRt, *mac));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VoHBMAEmbeddedLanConfig", SetupVariableGuid, kNvBsRt, *lan));
    Reboot();
    Boot().RunSetupSteps();  // the platform's start
    EXPECT_EQ(c.address, State(u"PassThroughMacAddress"));
  }
}

class WithoutEmbeddedLanAddress : public PlatformDevicesTest {
 protected:
  void SetUp() override {
    devices_ = {{u"SystemMacAddress", kSystemMac}};
    PlatformDevicesTest::SetUp();
  }
};

TEST_F(WithoutEmbeddedLanAddress, ReusingTheEmbeddedLanAddressIsRefused) {
  Start();
  HandlerArgs args{};
  EFI_IFR_TYPE_VALUE value{};
  value.b = 1;
  args.QuestionId = question_id::kReuseEmbeddedLan;
  args.Action = EFI_BROWSER_ACTION_CHANGING;
  args.Type = EFI_IFR_TYPE_BOOLEAN;
  args.Value = &value;
  EXPECT_EQ(EFI_ABORTED, platform::PlatformDeviceHandler(&args));
  EXPECT_EQ(u"This machine has no embedded LAN address to reuse.", LastPopupLine());
  value.b = 0;
  EXPECT_EQ(EFI_SUCCESS, platform::PlatformDeviceHandler(&args));
  // The system address is there: System Address is taken.
  value.u8 = platform::kMacSourceSystem;
  args.QuestionId = question_id::kHostBasedMac;
  args.Type = EFI_IFR_TYPE_NUM_SIZE_8;
  EXPECT_EQ(EFI_SUCCESS, platform::PlatformDeviceHandler(&args));
}

}  // namespace
