// The defaults probe (firmware/defaults_probe) run against the host browser:
// F9 and F10 there must save what the firmware's browser saves for questions
// whose form marks no default (tests/firmware/defaults_probe_test.py holds
// the firmware to the same list).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "firmware/defaults_probe/defaults_probe.cpp"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/support/host_fixture.h"
#include "tests/support/probe_answers.h"

namespace {

class DefaultsProbe : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }
};

std::map<std::string, std::string> Expected() {
  return ReadProbeAnswers("tests/platform/host/hii/defaults_probe_expected.txt");
}

TEST_F(DefaultsProbe, F9ThenF10SavesWhatTheFirmwareSaves) {
  Boot().RunSetupSteps();
  host::HiiPlatform::Of(Boot())->Browser().SetSession([](host::FormBrowser &b) {
    ASSERT_EQ(EFI_SUCCESS, b.LoadDefaults());
    ASSERT_EQ(EFI_SUCCESS, b.Submit());
  });
  ASSERT_EQ(EFI_SUCCESS, DefaultsProbeEntry(nullptr, SystemTable()));
  host::HiiPlatform::Of(Boot())->Browser().SetSession(nullptr);
  std::istringstream output(host::ToUtf8(Boot().GetConsole().Output()));
  std::map<std::string, std::string> got;
  std::string line;
  const std::string prefix = "DEFAULTSPROBE: ";
  while (std::getline(output, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    line = line.substr(prefix.size());
    size_t space = line.find(' ');
    got[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  ASSERT_EQ(1u, got.erase("END"));
  std::map<std::string, std::string> expected = Expected();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, got);
}

}  // namespace
