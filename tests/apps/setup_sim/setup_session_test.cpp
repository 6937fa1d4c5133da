// setup-sim's Setup session on the whole host platform, played from key
// scripts: what the screen shows against the bytes the forms' conditions
// read, and what a grayed question lets the keys do.
#include <string>
#include <vector>

#include "frontend.h"
#include "keys.h"
#include "platform/host/profile/profile.h"
#include "platform/host/profile/profile_setup.h"
#include "setup_session.h"
#include "tests/support/setup_fixture.h"

namespace {

using setupsim::Key;

class SetupSessionTest : public SetupTest {
 protected:
  void StartSetup() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    Boot().SignalEndOfDxe();
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  }

  // Plays `keys` in a Setup session on a screen of 80 x rows and returns
  // the screen shown after the last one.
  std::string Play(const std::string &keys, int rows = 25) {
    std::vector<Key> parsed;
    std::string error;
    EXPECT_TRUE(setupsim::ParseKeyScript(keys, parsed, error)) << error;
    setupsim::ScriptFrontend frontend(parsed, 80, rows);
    {
      setupsim::SetupSession session(Boot(), frontend);
      try {
        session.Run();
      } catch (const setupsim::ScriptEnd &) {}
    }
    if (Browser().IsOpen()) Browser().Exit();
    return frontend.LastScreen() ? frontend.LastScreen()->Text() : std::string();
  }

  // Sets one byte of a flag variable the driver wrote, keeping its attributes.
  void SetFlagByte(const std::u16string &name, size_t size, size_t offset, UINT8 value) {
    UINT32 attributes = kBsRt;
    std::vector<UINT8> bytes =
        GetVariable(name, host::kSetupVariableGuid, &attributes).value_or(std::vector<UINT8>(size));
    bytes.resize(std::max(bytes.size(), size));
    bytes[offset] = value;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(name, host::kSetupVariableGuid, attributes, bytes));
  }

  static bool Shows(const std::string &screen, const std::string &text) {
    return screen.find(text) != std::string::npos;
  }

  // The line of the screen marked as selected ("> "), or "".
  static std::string SelectedLine(const std::string &screen) {
    size_t at = screen.find("\n>");
    if (at == std::string::npos) return {};
    size_t end = screen.find('\n', at + 1);
    return screen.substr(at + 1, end - at - 1);
  }
};

// The System Information page of Main: a one-page or a basic layout after
// SetupMemFlags byte 2, the processor lines after VoCpuFlags bytes 0 and 1.
TEST_F(SetupSessionTest, SystemInformationShowsWhatTheFlagBytesSay) {
  struct Case {
    UINT8 OnePage;
    UINT8 FirstCpu;
    UINT8 SecondCpu;
  };
  const Case kCases[] = {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "one page " << int(c.OnePage) << ", processors " << int(c.FirstCpu) << "/"
                                    << int(c.SecondCpu));
    StartSetup();
    SetFlagByte(u"SetupMemFlags", 4, 2, c.OnePage);
    SetFlagByte(u"VoCpuFlags", 6, 0, c.FirstCpu);
    SetFlagByte(u"VoCpuFlags", 6, 1, c.SecondCpu);
    std::string screen = Play("Enter", 60);  // Main, first entry: System Information

    const bool onePage = c.OnePage != 0;
    const bool firstCpu = c.FirstCpu != 0;
    const bool secondCpu = c.SecondCpu != 0;
    EXPECT_TRUE(Shows(screen, "System Information"));
    EXPECT_EQ(!onePage, Shows(screen, "BASIC SYSTEM INFORMATION"));
    EXPECT_EQ(!onePage, Shows(screen, "Show Advanced System Information"));
    EXPECT_EQ(onePage, Shows(screen, "Feature Byte"));
    EXPECT_EQ(onePage, Shows(screen, "System Board ID"));
    EXPECT_EQ(firstCpu, Shows(screen, "Processor 1"));
    EXPECT_EQ(secondCpu, Shows(screen, "Processor 2"));
    EXPECT_TRUE(Shows(screen, "Product Name"));
    Reboot();
  }
}

// In Boot Options, with the changeable entries grayed (SetupMiscMemFlags
// byte 0 is 0: settings may not be changed), only "Startup Delay (sec.)"
// takes the selection: moving, Space and Enter leave "Fast Boot" as it is.
TEST_F(SetupSessionTest, GrayedQuestionIsNeitherSelectedNorChanged) {
  StartSetup();
  SetFlagByte(u"SetupMiscMemFlags", 5, 0, 0);
  std::string before = Play("Right Right Down Down Enter");
  ASSERT_TRUE(Shows(before, "Fast Boot                [ ]")) << before;
  std::vector<UINT8> saved = GetVariable(u"VO_BootOptions", host::kSetupVariableGuid).value_or(std::vector<UINT8>());

  for (const char *keys : {"Down", "Down Down Down", "End", "PgDn", "Down Space", "Down Enter Esc", "End Up"}) {
    SCOPED_TRACE(keys);
    std::string screen = Play(std::string("Right Right Down Down Enter ") + keys);
    EXPECT_EQ(0u, SelectedLine(screen).find("> Startup Delay (sec.)")) << screen;
    EXPECT_TRUE(Shows(screen, "Fast Boot                [ ]")) << screen;
  }
  EXPECT_EQ(saved, GetVariable(u"VO_BootOptions", host::kSetupVariableGuid).value_or(std::vector<UINT8>()));
}

// The password stand-in's entry is drawn over the form with one '*' per
// character typed; the characters themselves never show.
TEST_F(SetupSessionTest, PasswordEntryIsDrawnMasked) {
  StartSetup();
  std::string screen = Play("Right Enter text:s3cret");  // Security: Create BIOS Administrator Password
  EXPECT_TRUE(Shows(screen, "Enter BIOS Administrator Password")) << screen;
  EXPECT_TRUE(Shows(screen, "******_")) << screen;
  EXPECT_FALSE(Shows(screen, "s3cret")) << screen;
}

}  // namespace
