#include <vector>

#include "platform/components/audio_alert/audio_alert.h"
#include "tests/support/host_fixture.h"

namespace {

// Setup's variable GUID, written out so that a wrong one in the component shows.
constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

class BootAlertTest : public HostTest {};

TEST_F(BootAlertTest, TheBootAlertSoundsOnlyWithTheBoxTickedOnAMachineWithAudio) {
  platform::AudioAlertInstance *audio = nullptr;
  ASSERT_EQ(EFI_SUCCESS, platform::InstallAudioAlert(BootServices(), &audio));
  struct Case {
    const char *What;
    std::vector<UINT8> Bytes;  // empty: no variable
    UINTN Sounds;
  };
  const std::vector<Case> cases = {
      {"ticked, audio", {1, 1}, 1}, {"ticked, no audio", {1, 0}, 0},
      {"not ticked", {0, 1}, 0},    {"short", {1}, 0},
      {"missing", {}, 0},           {"longer, platform bytes after", {1, 1, 7}, 1},
  };
  for (const Case &c : cases) {
    DeleteVariable(u"VO_AudioAlert", kSetupGuid);
    if (!c.Bytes.empty()) ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_AudioAlert", kSetupGuid, kNvBsRt, c.Bytes));
    const UINTN before = platform::GetAudioAlertActivity(audio).Boot;
    EXPECT_EQ(c.Sounds == 1 ? TRUE : FALSE, platform::SoundBootAlert(SystemTable())) << c.What;
    const platform::AudioAlertActivity after = platform::GetAudioAlertActivity(audio);
    EXPECT_EQ(c.Sounds, after.Boot - before) << c.What;
    EXPECT_EQ(0u, after.Accepted + after.Rejected) << c.What;
  }
}

}  // namespace
