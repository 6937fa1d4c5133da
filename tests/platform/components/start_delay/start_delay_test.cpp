#include "platform/components/start_delay/start_delay.h"

#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

// Setup's variable GUID, written out so that a wrong one in the component shows.
constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};
constexpr uint64_t kSecond = 10000000;  // the host clock's 100 ns units

constexpr platform::StartKey kKeys[] = {{SCAN_F9, u"F9", u"Boot Menu"}, {SCAN_F12, u"F12", u"Network Boot"}};

std::vector<UINT8> BootOptions(UINT8 delayOption) { return {1, 0, 0, delayOption, 1, 1}; }

TEST(StartupDelaySeconds, TheOptionsStandForFiveSecondStepsAndAnythingOddForNone) {
  struct Case {
    const char *What;
    std::vector<UINT8> Bytes;
    UINTN Seconds;
  };
  const std::vector<Case> cases = {
      {"first option", BootOptions(0), 0},     {"second option", BootOptions(1), 5},
      {"a middle option", BootOptions(7), 35}, {"last option", BootOptions(12), 60},
      {"past the last", BootOptions(13), 0},   {"far past", BootOptions(255), 0},
      {"short store", {1, 0, 0, 2}, 0},        {"long store", {1, 0, 0, 2, 1, 1, 0}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.Seconds, platform::StartupDelaySeconds(c.Bytes.data(), c.Bytes.size())) << c.What;
  }
  EXPECT_EQ(0u, platform::StartupDelaySeconds(nullptr, 6));
}

class StartDelayTest : public HostTest {
 protected:
  std::u16string Screen() {
    std::u16string all;
    for (const std::u16string &row : Boot().GetConsole().Screen()) all += row + u"\n";
    return all;
  }
};

TEST_F(StartDelayTest, TheSettingIsReadFromSetupsVariableAndAnOddOneIsNoDelay) {
  EXPECT_EQ(0u, platform::ReadStartupDelaySeconds(SystemTable()));  // missing
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", kSetupGuid, kNvBsRt, BootOptions(2)));
  EXPECT_EQ(10u, platform::ReadStartupDelaySeconds(SystemTable()));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", kSetupGuid, kNvBsRt, {1, 0, 0, 2, 1, 1, 9, 9}));
  EXPECT_EQ(0u, platform::ReadStartupDelaySeconds(SystemTable()));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", kSetupGuid, kNvBsRt, {1, 0, 0, 2}));
  EXPECT_EQ(0u, platform::ReadStartupDelaySeconds(SystemTable()));
}

TEST_F(StartDelayTest, TheWaitRunsOutAfterItsSecondsShowingWhatIsLeftAndTheKeys) {
  std::vector<std::u16string> seen;  // the first row at each key look-up
  Boot().GetConsole().SetKeySource([&](host::Console &console) { seen.push_back(console.Screen()[1]); });
  // A key that is no start key is passed over.
  Boot().GetConsole().PushKey(SCAN_NULL, u'x');
  const uint64_t begun = Boot().Events().Now();
  EFI_INPUT_KEY taken = {SCAN_F1, u'?'};
  EXPECT_EQ(EFI_TIMEOUT, platform::WaitStartupDelay(SystemTable(), 5, kKeys, 2, &taken));
  EXPECT_EQ(5 * kSecond, Boot().Events().Now() - begun);
  EXPECT_EQ(SCAN_NULL, taken.ScanCode);
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(std::u16string::npos, seen.front().find(u"The machine starts in 5 seconds."));
  EXPECT_NE(std::u16string::npos, seen.back().find(u"The machine starts in 1 second. "));
  EXPECT_EQ(std::u16string::npos, Screen().find(u"starts in"));  // cleared when it ends
  EXPECT_TRUE(Boot().Events().Errors().empty());
}

TEST_F(StartDelayTest, AStartKeyEndsTheWaitAndIsHandedBack) {
  std::u16string keysRow;
  const uint64_t begun = Boot().Events().Now();
  // F12 typed three seconds into the wait.
  Boot().GetConsole().SetKeySource([&](host::Console &console) {
    keysRow = console.Screen()[2];
    if (Boot().Events().Now() - begun >= 3 * kSecond) console.PushKey(SCAN_F12, CHAR_NULL);
  });
  EFI_INPUT_KEY taken = {SCAN_NULL, CHAR_NULL};
  EXPECT_EQ(EFI_SUCCESS, platform::WaitStartupDelay(SystemTable(), 60, kKeys, 2, &taken));
  EXPECT_EQ(SCAN_F12, taken.ScanCode);
  EXPECT_EQ(3 * kSecond, Boot().Events().Now() - begun);
  EXPECT_NE(std::u16string::npos, keysRow.find(u"Press F9 Boot Menu   F12 Network Boot"));
  EXPECT_TRUE(Boot().Events().Errors().empty());
}

TEST_F(StartDelayTest, NoSecondsNoWait) {
  const uint64_t begun = Boot().Events().Now();
  const size_t clears = Boot().GetConsole().ClearScreenCount();
  EFI_INPUT_KEY taken;
  EXPECT_EQ(EFI_TIMEOUT, platform::WaitStartupDelay(SystemTable(), 0, kKeys, 2, &taken));
  EXPECT_EQ(begun, Boot().Events().Now());
  EXPECT_EQ(clears, Boot().GetConsole().ClearScreenCount());  // nothing shown
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::WaitStartupDelay(SystemTable(), 5, kKeys, 2, nullptr));
}

}  // namespace
