// "Configure Storage Controller for RAID" through the host browser: the
// saved choice becomes the controller's mode, which the checkbox shows at
// the next start.
#include <algorithm>
#include <optional>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"

namespace {

constexpr EFI_QUESTION_ID kRaid = question_id::kStorageRaid;

class StorageModeTest : public SetupTest {
 protected:
  void Start() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), &kAdvancedFormsetGuid));
    ASSERT_TRUE(Browser().SelectPrompt(u"System Options"));
    ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  }
  std::optional<UINT8> Mode() {
    auto hdd = GetVariable(u"HddOptions", SetupVariableGuid);
    if (!hdd || hdd->empty()) return std::nullopt;
    return (*hdd)[0];
  }
  UINT64 Shown() {
    UINT64 value = 99;
    EXPECT_TRUE(Browser().QuestionValue(kRaid, value));
    return value;
  }
};

TEST_F(StorageModeTest, TheSavedChoiceIsTheModeAtTheNextStart) {
  Start();
  auto before = GetVariable(u"HddOptions", SetupVariableGuid);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(0u, Shown());
  for (UINT8 raid : {1, 0}) {
    SCOPED_TRACE(raid);
    ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kRaid, raid));
    ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
    EXPECT_EQ(raid ? 2 : 1, Mode());
    Browser().Exit();
    Reboot();
    Start();
    EXPECT_EQ(raid, Shown());
    auto after = GetVariable(u"HddOptions", SetupVariableGuid);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(before->size(), after->size());
    EXPECT_TRUE(std::equal(before->begin() + 1, before->end(), after->begin() + 1));  // only the mode byte
  }
}

TEST_F(StorageModeTest, AChoiceNotSavedChangesNothing) {
  Start();
  auto before = GetVariable(u"HddOptions", SetupVariableGuid);
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kRaid, 1));
  Browser().Discard();
  Browser().Exit();
  Reboot();
  Start();
  EXPECT_EQ(before, GetVariable(u"HddOptions", SetupVariableGuid));
  EXPECT_EQ(0u, Shown());
}

}  // namespace
