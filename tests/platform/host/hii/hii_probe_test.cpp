// The HII probe (firmware/hii_probe) run against the host emulation: its
// answers must be the expected list that real firmware is held to as well
// (tests/firmware/hii_probe_test.py). PROBE_DUMP=1 prints the host's answers,
// for writing the list after a deliberate change.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "firmware/hii_probe/hii_probe.cpp"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/support/host_fixture.h"
#include "tests/support/probe_answers.h"

namespace {

class HiiProbe : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }
};

std::map<std::string, std::string> Expected() {
  return ReadProbeAnswers("tests/platform/host/hii/hii_probe_expected.txt");
}

TEST_F(HiiProbe, AnswersAsTheExpectedList) {
  Boot().RunSetupSteps();
  ASSERT_EQ(EFI_SUCCESS, HiiProbeEntry(nullptr, SystemTable()));
  std::istringstream output(host::ToUtf8(Boot().GetConsole().Output()));
  std::map<std::string, std::string> expected = Expected();
  if (getenv("PROBE_DUMP")) std::cout << host::ToUtf8(Boot().GetConsole().Output());
  ASSERT_FALSE(expected.empty());
  std::string line;
  size_t seen = 0;
  while (std::getline(output, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::string prefix = "HIIPROBE: ";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    line = line.substr(prefix.size());
    size_t space = line.find(' ');
    std::string name = line.substr(0, space);
    std::string answer = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "END") break;
    auto it = expected.find(name);
    ASSERT_NE(expected.end(), it) << "no expected answer for: " << line;
    EXPECT_EQ(it->second, answer) << name;
    ++seen;
  }
  EXPECT_EQ(expected.size(), seen);
}

}  // namespace
