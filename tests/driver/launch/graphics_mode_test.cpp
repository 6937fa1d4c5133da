// The graphics mode chosen around the diagnostics, for a table of consoles.
#include "driver/launch/graphics_mode.h"
#include "content/question_ids.h"
#include "tests/driver/launch/launch_fixture.h"

namespace {

// One console and what a diagnostics run does to it. Modes are numbered by their position in the
// list, from 0.
struct ModeCase {
  const char *name;
  std::vector<host::GraphicsModeProfile> modes;
  uint32_t initial;
  std::vector<UINT32> failingQueries;
  // In call order: the mode for the diagnostics, then the first 1024x768 mode if there is one.
  std::vector<UINT32> setModes;  // SetMode calls of one diagnostics run
  UINT32 duringDiagnostics;
};

// In the first case modes 1 and 3 are both 1920x1080, so 1 is chosen, and the return goes to
// 1024x768 at 2. In the last case no size is known: mode 0 is set and no second call follows.
const ModeCase kCases[] = {
    {"tie_keeps_the_lower_number", {{800, 600}, {1920, 1080}, {1024, 768}, {1920, 1080}}, 0, {}, {1, 2}, 1},
    {"equal_width_taller_wins", {{1280, 720}, {1024, 768}, {1280, 1024}}, 0, {}, {2, 1}, 2},
    {"no_setup_mode_leaves_the_applications_mode", {{640, 480}, {800, 600}}, 0, {}, {1}, 1},
    {"first_setup_mode_of_two", {{1024, 768}, {1600, 900}, {1024, 768}}, 1, {}, {1, 0}, 1},
    {"failing_query_is_passed_over", {{1024, 768}, {1920, 1200}, {1280, 800}}, 0, {1}, {2, 0}, 2},
    {"no_query_succeeds_sets_mode_zero", {{1024, 768}, {1920, 1080}}, 1, {0, 1}, {0}, 0},
};

class GraphicsModes : public LaunchTest, public ::testing::WithParamInterface<ModeCase> {
  void EditProfile(host::PlatformProfile &p) override {
    p.graphicsModes = GetParam().modes;
    p.graphicsMode = GetParam().initial;
  }
};

TEST_P(GraphicsModes, DiagnosticsRunInTheLargestModeThenSetupsModeReturns) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  for (UINT32 mode : GetParam().failingQueries) Graphics()->FailQuery(mode, EFI_DEVICE_ERROR);
  size_t live = Pool().LiveBlocks();
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  EXPECT_EQ(GetParam().setModes, Graphics()->SetModeCalls());
  ASSERT_EQ(1u, Runs().size());
  EXPECT_EQ(GetParam().duringDiagnostics, Runs()[0].graphicsMode);
  EXPECT_EQ(Pool().LiveBlocks(), live) << "every mode record released";
}

INSTANTIATE_TEST_SUITE_P(Consoles, GraphicsModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return info.param.name; });

// An empty mode list gives a machine without a graphics output, which the test asserts before it
// runs the handler.
class NoGraphicsOutput : public LaunchTest {
  void EditProfile(host::PlatformProfile &p) override { p.graphicsModes.clear(); }
};

TEST_F(NoGraphicsOutput, TheDiagnosticsStillStart) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  ASSERT_EQ(nullptr, Graphics());
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  ASSERT_EQ(1u, Runs().size());
  EXPECT_FALSE(Runs()[0].hadGraphics);
}

}  // namespace
