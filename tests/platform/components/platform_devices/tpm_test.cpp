// The TPM that the built-in machine describes: "TPM Device", "TPM State" and
// "Clear TPM" are in force at the next start, and the TPM page follows the
// machine's TPM.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "platform/components/support/platform_state.h"
#include "tests/support/security_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

constexpr EFI_QUESTION_ID kTpmState = question_id::kTpmState;
constexpr EFI_QUESTION_ID kClearTpm = question_id::kClearTpm;

class TpmTest : public SecurityTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SecurityTest::Profile();
    if (tpm_.has_value()) {
      for (host::ProfileVariable &v : profile.variables) {
        if (v.name == u"DeviceTpm") v.data = {*tpm_};
      }
    }
    return profile;
  }
  void OpenTpmPage() {
    OpenSecurity();
    ASSERT_EQ(EFI_SUCCESS, Press(u"TPM Embedded Security"));
  }
  // Saves the TPM page's choices and starts again.
  void SaveAndRestart(std::initializer_list<std::pair<EFI_QUESTION_ID, UINT64>> choices) {
    OpenTpmPage();
    for (const auto &[question, value] : choices) {
      ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question, value));
    }
    ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
    Browser().Exit();
    RebootSetup();
  }
  void SetTpmOptions(const Bytes &first) {
    auto options = GetVariable(u"TpmOptions", SetupVariableGuid);
    ASSERT_TRUE(options.has_value());
    std::copy(first.begin(), first.end(), options->begin());
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TpmOptions", SetupVariableGuid, kNvBsRt, *options));
  }
  std::optional<Bytes> State(const std::u16string &name) { return GetVariable(name, platform::kPlatformStateGuid); }
  UINT64 Shown(EFI_QUESTION_ID id) {
    UINT64 value = 99;
    EXPECT_TRUE(Browser().QuestionValue(id, value));
    return value;
  }

  std::optional<UINT8> tpm_;
};

TEST_F(TpmTest, TheBuiltInMachineShowsItsTpmAndClearsItAtTheNextStart) {
  StartSetup();
  EXPECT_EQ((Bytes{1}), State(u"TpmVisible"));
  EXPECT_EQ((Bytes{0}), State(u"TpmEnabled"));  // "TPM State" leaves the factory off
  EXPECT_EQ(std::nullopt, State(u"TpmClearCount"));
  OpenTpmPage();
  EXPECT_FALSE(Grayed(u"TPM State"));
  EXPECT_FALSE(Grayed(u"Clear TPM"));
  Browser().Exit();

  SaveAndRestart({{kTpmState, 1}, {kClearTpm, 1}});
  EXPECT_EQ((Bytes{1}), State(u"TpmEnabled"));
  EXPECT_EQ((Bytes{1, 0, 0, 0}), State(u"TpmClearCount"));
  OpenTpmPage();
  EXPECT_EQ(1u, Shown(kTpmState));
  EXPECT_EQ(0u, Shown(kClearTpm));  // one-shot: carried out, back to "No"
  Browser().Exit();

  // Nothing asked: the next start clears nothing.
  RebootSetup();
  EXPECT_EQ((Bytes{1, 0, 0, 0}), State(u"TpmClearCount"));
}

// The built-in machine locks "TPM Device" once available (feature record
// byte 25), so the hidden TPM comes from the store as another model saves it.
TEST_F(TpmTest, AHiddenTpmIsOffGraysItsStateAndIsNotCleared) {
  StartSetup();
  OpenTpmPage();
  EXPECT_TRUE(Grayed(u"TPM Device"));
  Browser().Exit();
  SetTpmOptions({0, 1, 0});
  RebootSetup();
  EXPECT_EQ((Bytes{0}), State(u"TpmVisible"));
  EXPECT_EQ((Bytes{0}), State(u"TpmEnabled"));
  OpenTpmPage();
  EXPECT_TRUE(Grayed(u"TPM State"));
  EXPECT_TRUE(Grayed(u"Clear TPM"));
  Browser().Exit();

  // A clear request left in the store while hidden is taken back, not done.
  SetTpmOptions({0, 1, 1});
  RebootSetup();
  EXPECT_EQ(std::nullopt, State(u"TpmClearCount"));
  EXPECT_EQ(0, GetVariable(u"TpmOptions", SetupVariableGuid)->at(2));
}

class WithoutTpm : public TpmTest {
 protected:
  void SetUp() override {
    tpm_ = 0;
    TpmTest::SetUp();
  }
};

TEST_F(WithoutTpm, TheTpmPageIsHiddenAndNothingIsRecorded) {
  StartSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Physical Presence Interface"));
  EXPECT_FALSE(Visible(u"TPM Embedded Security"));
  EXPECT_EQ(std::nullopt, State(u"TpmVisible"));
}

}  // namespace
