// The fill on the default machine, and when it runs.
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "driver/info/info_lines.h"
#include "driver/info/system_information.h"
#include "tests/driver/info/info_fixture.h"
#include "uefi/platform/info_string_service_protocol.h"

namespace {

using SystemInformation = InfoTest;

TEST_F(SystemInformation, FillsTheLinesOfTheDefaultMachine) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EFI_TIME today{};
  today.Year = 2026;
  today.Month = 12;
  today.Day = 22;
  Machine().SetClock(today);
  Fill();

  struct Case {
    UINT32 id;
    std::u16string text;
  };
  const Case cases[] = {
      {1, u"R21 Ver. 01.12.00  03/14/2025"},
      {3, u"Reference Mobile Workstation 16 G2"},
      {4, u"RWS2407Q01"},
      {6, u"RW16G2-US-01"},
      {8, u"916A8E3C-4D27-11C3-9E62-0A58D4712B9F"},
      {9, u"PKDCV0FBTQ51HZ"},
      {10, u"ASSET-000417"},
      {12, u"ASSET-000417"},
      {14, u"73728 MB"},
      {15, u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F"},
      {20, u"RW16G2-2025.03-A01"},
      {21, u"Reference Workstations"},
      {22, u"RB-16G2"},
      {28, u"41873 2024/11/05"},
      {29, u"07265 2025/01/22"},
      {37, u"11/18/2024"},
      {38, u"12/22/2026"},
      {39, u"R21 Ver. 01.12.00"},
      {40, u"03/14/2025"},
      {41, u"640 KB / 10 MB / 24 MB"},
      {42, u"640 KB / 10 MB / 24 MB"},
      {43, u"Reference 12-Core Processor RP-2850 @ 2.80GHz"},
      {45, u"2800 MHz"},
      {47, u"3"},
      {48, u"3"},
      {51, u"4800 MHz"},
      {52, u"DIMM 1"},
      {53, u"DIMM 2"},
      {55, u"DIMM 4"},
      {60, u"DIMM 5"},
      {61, u"DIMM 6"},
      {68, u"8 GB Emulated Memory"},
      {69, u"Empty"},
      {70, u"16 GB Emulated Memory"},
      {71, u"32 GB Emulated Memory"},
      {76, u"8 GB Emulated Memory"},
      {77, u"8 GB Emulated Memory"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.text, Line(c.id)) << "id " << c.id;

  // Processors 1 and 2, four and two memory devices.
  EXPECT_EQ((std::vector<UINT8>{1, 1, 4, 0, 2, 0}), Variable(u"VoCpuFlags", SetupVariableGuid));
  // Short asset tag, Feature Byte on one line; bytes 2 and 3 untouched.
  std::vector<UINT8> memFlags = Variable(u"SetupMemFlags", SetupVariableGuid);
  // An assertion rather than an expectation, because indexing a shorter vector below would be
  // undefined behaviour.
  ASSERT_EQ(4u, memFlags.size());
  EXPECT_EQ(0, memFlags[0]);
  EXPECT_EQ(1, memFlags[1]);
}

TEST_F(SystemInformation, EveryLanguageShowsTheValue) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  Fill();
  // The line is read back under five language tags, so a fill that set the text for one language
  // alone would fail for the others.
  for (const char *language : {"en-US", "de-DE", "fr-FR", "ja-JA", "zh-TW"}) {
    EXPECT_EQ(u"RWS2407Q01", Line(4, language)) << language;
  }
}

TEST_F(SystemInformation, RunsAtTheEndOfDxeOnceAndNotBefore) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  std::u16string before = Line(3);
  EXPECT_NE(u"Reference Mobile Workstation 16 G2", before);
  Boot().SignalEndOfDxe();
  EXPECT_EQ(u"Reference Mobile Workstation 16 G2", Line(3));

  // A later signal finds the event closed: the lines stay.
  SetRecords({Record(1, 1).String("M").String("Other Product").Done()});
  Fill();
  EXPECT_EQ(u"Reference Mobile Workstation 16 G2", Line(3));
}

TEST_F(SystemInformation, FirstInstallationDateStaysOnLaterBoots) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EFI_TIME first{};
  first.Year = 2025;
  first.Month = 6;
  first.Day = 9;
  Machine().SetClock(first);
  Fill();
  EXPECT_EQ(u"06/09/2025", Line(38));
  UINT32 attributes = 0;
  ASSERT_TRUE(GetVariable(u"BiosInstallDate", SetupVariableGuid, &attributes));
  // The non-volatile attribute is what carries the stored date over the reboot below.
  EXPECT_EQ(kNvBsRt, attributes);

  Reboot();
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EFI_TIME later = first;
  // Only the year differs from the first boot. A fill that read the clock again instead of the
  // stored variable would show 06/09/2026.
  later.Year = 2026;
  Machine().SetClock(later);
  Fill();
  EXPECT_EQ(u"06/09/2025", Line(38));
}

TEST_F(SystemInformation, WithoutTheServiceNothingIsFilledOrWritten) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // The platform withdraws its service before signalling.
  RemoveService();
  // Taken after the driver has started, so the comparison below isolates what the fill itself
  // changes.
  std::vector<UINT8> cpuFlags = Variable(u"VoCpuFlags", SetupVariableGuid);

  Fill();
  EXPECT_NE(u"RWS2407Q01", Line(4));
  EXPECT_EQ(cpuFlags, Variable(u"VoCpuFlags", SetupVariableGuid));
  EXPECT_FALSE(GetVariable(u"BiosInstallDate", SetupVariableGuid));
}

// Each allocation of the fill fails in turn: nothing stays allocated and
// nothing crashes. (The spreading helpers and the service have sweeps of
// their own.)
TEST_F(SystemInformation, AllocationFailuresLeaveNothingAllocated) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  RecordingService service;
  UseService(service);
  uint64_t failures = SweepAllocationFailures([&](uint64_t) {
    size_t before = Pool().LiveBlocks();
    EFI_EVENT event = nullptr;
    // A fill uses up its event, so each pass makes a new one and calls the notification function
    // directly. The creation has to succeed even while allocations are being failed.
    ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &event));
    FillSystemInformation(event, nullptr);
    EXPECT_EQ(before, Pool().LiveBlocks());
  });
  // Guards against an empty sweep: without this count, a fill that returned early would pass the
  // leak check.
  EXPECT_GT(failures, 30u);
}

}  // namespace
