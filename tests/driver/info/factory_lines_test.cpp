// Lines from variables: Build ID, Born On Date, BIOS installation date.
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "tests/driver/info/info_fixture.h"

namespace {

class FactoryLinesTest : public InfoTest {
 protected:
  // A fresh boot with the recording service and no SMBIOS records; Prepare
  // changes variables before the fill.
  void FillAfter(const std::function<void()> &prepare) {
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    service_.Lines.clear();
    UseService(service_);
    SetRecords({});
    prepare();
    Fill();
  }
  std::u16string Got(UINTN id) { return service_.Line(id); }
  RecordingService service_;
};

TEST_F(FactoryLinesTest, BornOnDate) {
  struct Case {
    std::vector<UINT8> stored;  // empty: no variable
    std::u16string line;
  };
  const Case cases[] = {
      {{'2', '0', '1', '7', '0', '3', '2', '5'}, u"03/25/2017"},
      {{'2', '0', '1', '7', '0', '3', '2', '5', 'X', 'Y'}, u"03/25/2017"},
      {{'2', '0', '1', '7', '0', '3', '2'}, u"00/00/0000"},  // shorter than the date
      {{}, u"00/00/0000"},
  };
  for (const Case &c : cases) {
    FillAfter([&] {
      if (c.stored.empty()) {
        DeleteVariable(u"BornOnDate", TheftRecoveryVariableGuid);
      } else {
        ASSERT_EQ(EFI_SUCCESS, SetVariable(u"BornOnDate", TheftRecoveryVariableGuid, kNvBsRt, c.stored));
      }
    });
    EXPECT_EQ(c.line, Got(37)) << c.stored.size();
  }
}

TEST_F(FactoryLinesTest, BuildIdIsShownWithinItsVariable) {
  FillAfter([&] { ASSERT_EQ(EFI_SUCCESS, SetVariable(u"BuildId", FactoryVariableGuid, kNvBsRt, {'B', 0, '1', 0})); });
  EXPECT_EQ(u"B1", Got(20));
  FillAfter([&] { ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"BuildId", FactoryVariableGuid)); });
  EXPECT_EQ(u"<unset>", Got(20));
}

TEST_F(FactoryLinesTest, InstallationDate) {
  // Present: shown as month/day/year.
  FillAfter([&] {
    EFI_TIME t{};
    t.Year = 2019;
    t.Month = 7;
    t.Day = 4;
    ASSERT_EQ(EFI_SUCCESS, SetVariableValue(u"BiosInstallDate", SetupVariableGuid, kNvBsRt, t));
  });
  EXPECT_EQ(u"07/04/2019", Got(38));

  // Shorter than the date: left alone, the line keeps its text.
  FillAfter([&] {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"BiosInstallDate", SetupVariableGuid, kNvBsRt, {0xE3, 0x07, 7}));
  });
  EXPECT_EQ(u"<unset>", Got(38));
  EXPECT_EQ((std::vector<UINT8>{0xE3, 0x07, 7}), Variable(u"BiosInstallDate", SetupVariableGuid));

  // Absent: created with the date of this boot.
  FillAfter([&] { ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"BiosInstallDate", SetupVariableGuid)); });
  EXPECT_NE(u"<unset>", Got(38));
  EXPECT_TRUE(GetVariable(u"BiosInstallDate", SetupVariableGuid));
}

}  // namespace
