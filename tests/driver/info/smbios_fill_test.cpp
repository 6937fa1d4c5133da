// The rules of the SMBIOS walk, record by record, with a service that
// records what the fill hands it.
#include <string>

#include "driver/content/setup_variables.h"
#include "tests/driver/info/info_fixture.h"

namespace {

using SmbiosFillTest = RecordedInfoTest;

host::SmbiosRecord Bios(const std::string &version, const std::string &date) {
  return Record(0, 0).String("Vendor").String(version).Word(0xF000).String(date).Byte(0).Qword(0).Done();
}

// Processor Information with the fields the fill reads; 48 bytes.
host::SmbiosRecord Processor(uint16_t handle, uint32_t eax, uint16_t speed, const std::string &version) {
  return Record(4, handle)
      .String("CPU")
      .Byte(3)
      .Byte(0xFE)
      .String("Maker")
      .Dword(eax)
      .Dword(0)
      .String(version)
      .Byte(0)
      .Word(100)
      .Word(5000)
      .Word(speed)
      .Byte(0x41)
      .Byte(0)
      .Word(0xFFFF)
      .Word(0xFFFF)
      .Word(0xFFFF)
      .PadTo(0x30)
      .Done();
}

host::SmbiosRecord Battery(uint16_t handle, uint16_t serial, uint16_t date) {
  return Record(22, handle).String("Bay").PadTo(0x10).Word(serial).Word(date).PadTo(0x1A).Done();
}

host::SmbiosRecord MappedAddress(uint16_t handle, uint32_t start, uint32_t end) {
  return Record(19, handle).Dword(start).Dword(end).Word(0x1000).Byte(1).Done();
}

constexpr uint16_t BatteryDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

TEST_F(SmbiosFillTest, SystemBiosJoinsVersionAndDate) {
  struct Case {
    std::string version, date;
    std::u16string systemBios;
  };
  const Case cases[] = {
      {"V1.2", "01/02/2023", u"V1.2  01/02/2023"},
      {"V1.2", "", u"V1.2  "},
      {"", "01/02/2023", u"  01/02/2023"},
  };
  for (const Case &c : cases) {
    service_.Lines.clear();
    SetRecords({Bios(c.version, c.date)});
    Fill();
    EXPECT_EQ(c.systemBios, Got(1)) << c.version << "|" << c.date;
    // String number 0 is an empty line; the release date is set as is.
    EXPECT_EQ(c.version.empty() ? u"" : u"V1.2", Got(39));
    EXPECT_EQ(c.date.empty() ? u"" : u"01/02/2023", Got(40));
    // The fill runs once per event: arm a new one for the next case.
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    UseService(service_);
  }
}

TEST_F(SmbiosFillTest, ProcessorSpeedSteppingAndOnlyTheFirstTwo) {
  SetRecords({Processor(0x400, 0x000906AA, 12345, "First"), Processor(0x401, 0x00090671, 800, "Second"),
              Processor(0x402, 0x00090672, 900, "Third")});
  Fill();
  EXPECT_EQ(u"First", Got(43));
  EXPECT_EQ(u"1234 MHz", Got(45));
  EXPECT_EQ(u"A", Got(47));
  EXPECT_EQ(u"Second", Got(44));
  EXPECT_EQ(u"800 MHz", Got(46));
  EXPECT_EQ(u"1", Got(48));
  // The third one lands nowhere: no id beyond the second processor's.
  for (UINTN id : {41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u}) EXPECT_NE(u"Third", Got(id));
  EXPECT_EQ((std::vector<UINT8>{1, 1, 0, 0, 0, 0}), Variable(u"VoCpuFlags", SetupVariableGuid));
}

TEST_F(SmbiosFillTest, MicrocodeRevisionFollowsTheMeByte) {
  // The default machine reports revision 0x42C; with byte 7 of
  // PlatformSupport set the upper half is shown after a reload.
  std::vector<UINT8> support = Variable(u"PlatformSupport", SetupVariableGuid);
  ASSERT_EQ(39u, support.size());
  support[7] = 1;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformSupport", SetupVariableGuid, kBsRt, support));
  SetRecords({Processor(0x400, 0x906A3, 2800, "P")});
  Fill();
  EXPECT_EQ(u"42C", Got(49));

  Reboot();
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  UseService(service_);
  support = Variable(u"PlatformSupport", SetupVariableGuid);
  support[7] = 0;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformSupport", SetupVariableGuid, kBsRt, support));
  SetRecords({Processor(0x400, 0x906A3, 2800, "P")});
  Fill();
  EXPECT_EQ(u"42C00000000", Got(49));

  // No PlatformSupport: no microcode line.
  Reboot();
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  UseService(service_);
  service_.Lines.clear();
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"PlatformSupport", SetupVariableGuid));
  SetRecords({Processor(0x400, 0x906A3, 2800, "P")});
  Fill();
  EXPECT_EQ(u"<unset>", Got(49));
  EXPECT_EQ(u"2800 MHz", Got(45));
}

TEST_F(SmbiosFillTest, BatteriesMemorySizeAndSpeed) {
  SetRecords({Battery(0x1600, 42, BatteryDate(2017, 1, 1)), Battery(0x1601, 65535, BatteryDate(2107, 12, 31)),
              Battery(0x1602, 7, BatteryDate(2020, 2, 2)), MappedAddress(0x1300, 0, 0x3FFFFF),
              MappedAddress(0x1301, 0x400000, 0x5FFFFF),
              Record(17, 0x1100).PadTo(0x15).Word(3200).PadTo(0x20).Word(2933).PadTo(0x28).Done(),
              Record(17, 0x1101).PadTo(0x15).Word(0).PadTo(0x20).Word(1).PadTo(0x28).Done()});
  Fill();
  EXPECT_EQ(u"00042 2017/01/01", Got(28));
  EXPECT_EQ(u"65535 2107/12/31", Got(29));  // the third battery is not shown
  // Both mapped ranges: 4 GB and 2 GB.
  EXPECT_EQ(u"6144 MB", Got(14));
  // The device with speed 0 does not overwrite the line.
  EXPECT_EQ(u"2933 MHz", Got(51));
}

// Memory Size is the sum of every mapped range, in 64 bits; a range past
// the 32-bit fields gives its extended addresses (bytes).
TEST_F(SmbiosFillTest, MemorySizeSumsEveryMappedRange) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  auto extended = [](uint16_t handle, uint64_t start, uint64_t end) {
    return Record(19, handle).Dword(0xFFFFFFFF).Dword(0xFFFFFFFF).Word(0x1000).Byte(1).Qword(start).Qword(end).Done();
  };
  struct Case {
    const char *what;
    std::vector<host::SmbiosRecord> records;
    std::u16string line;
  } cases[] = {
      {"3 GB below 4 GB, 69 GB above",
       {MappedAddress(0x1300, 0, 0x2FFFFF), MappedAddress(0x1301, 0x400000, 0x400000 + 69 * 0x100000 - 1)},
       u"73728 MB"},
      {"extended addresses, 3 GB and 8 TB",
       {MappedAddress(0x1300, 0, 0x2FFFFF), extended(0x1301, 4 * kGiB, 4 * kGiB + 8192 * kGiB - 1)},
       u"8391680 MB"},
      {"a range that ends before it starts counts nothing",
       {MappedAddress(0x1300, 0x200000, 0x1FFFFF), MappedAddress(0x1301, 0, 0xFFFFF)},
       u"1024 MB"},
  };
  for (const Case &c : cases) {
    SetRecords(c.records);
    Fill();
    EXPECT_EQ(c.line, Got(14)) << c.what;
    // The fill runs once per event: arm a new one for the next case.
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    UseService(service_);
  }
}

TEST_F(SmbiosFillTest, SystemBoardAndEnclosureStrings) {
  const std::u16string uuid = u"04030201-0605-0807-090A-0B0C0D0E0F10";
  SetRecords({Record(1, 1)
                  .String("Maker")
                  .String("Product")
                  .String("")
                  .String("Serial")
                  .Qword(0x0807060504030201ULL)
                  .Qword(0x100F0E0D0C0B0A09ULL)
                  .Byte(6)
                  .String("SKU")
                  .String("Family")
                  .Done(),
              Record(2, 2).String("Maker").String("Board").String("").String("CT123").Done(),
              Record(3, 3).String("Maker").Byte(3).String("").String("").String("CHASSIS-TAG").Done()});
  Fill();
  EXPECT_EQ(u"Product", Got(3));
  EXPECT_EQ(u"Serial", Got(4));
  EXPECT_EQ(u"SKU", Got(6));
  EXPECT_EQ(uuid, Got(8));
  EXPECT_EQ(u"Family", Got(21));
  EXPECT_EQ(u"CT123", Got(9));
  EXPECT_EQ(u"Board", Got(22));
  EXPECT_EQ(u"CHASSIS-TAG", Got(10));
  EXPECT_EQ(u"ASSET-000417", Got(12));
}

// Records of older SMBIOS versions end before fields the rules read: those
// lines stay unset, the others are filled, nothing is read past a record.
TEST_F(SmbiosFillTest, ShortRecordsGiveOnlyTheirFields) {
  SetRecords({Record(1, 1).String("Maker").String("Old Product").String("V").String("S1").Done(),  // 2.0: 8 bytes
              Record(4, 0x400).String("CPU").Byte(3).Byte(0xFE).String("M").Dword(0x5).Done(),     // to 0x0B
              Record(17, 0x1100).PadTo(0x15).Word(1600).Done(),                                    // no clock speed
              Record(19, 0x1300).Dword(0).Word(7).Done(),                                          // no end address
              Record(22, 0x1600).String("Bay").Done(),                                             // 2.1 battery
              Record(7, 0x700).Byte(1).Done()});                                                   // no configuration
  Fill();
  EXPECT_EQ(u"Old Product", Got(3));
  EXPECT_EQ(u"S1", Got(4));
  for (UINTN id : {6u, 8u, 21u, 43u, 45u, 51u, 14u, 28u}) EXPECT_EQ(u"<unset>", Got(id)) << id;
  EXPECT_EQ(u"5", Got(47));
  EXPECT_EQ(u"0 / 0 / 0", Got(41));
}

// A refused chassis tag skips its spreading and does not end the walk.
TEST_F(SmbiosFillTest, RefusedChassisTagKeepsTheWalkGoing) {
  service_.Refused = {10};
  SetRecords({Record(3, 3).String("Maker").Byte(3).String("").String("").String("TAG").Done(),
              Record(1, 1).String("Maker").String("After").Done()});
  Fill();
  EXPECT_EQ(u"<unset>", Got(10));
  EXPECT_EQ(u"After", Got(3));
}

}  // namespace
