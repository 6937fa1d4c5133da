// Memory-slot lines and the device counts in VoCpuFlags.
#include <map>
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "tests/driver/info/info_fixture.h"

namespace {

host::SmbiosRecord Array(uint16_t handle, uint16_t devices) {
  return Record(16, handle).Byte(3).Byte(3).Byte(3).Dword(0x4000000).Word(0xFFFE).Word(devices).Qword(0).Done();
}

host::SmbiosRecord Device(uint16_t handle, uint16_t array, uint16_t size, uint32_t extended, const std::string &locator,
                          const std::string &maker) {
  return Record(17, handle)
      .Word(array)
      .Word(0xFFFE)
      .Word(64)
      .Word(64)
      .Word(size)
      .Byte(0x0D)
      .Byte(0)
      .String(locator)
      .String("BANK")
      .Byte(0x22)
      .Word(0x80)
      .Word(4800)
      .String(maker)
      .String("SN")
      .String("")
      .String("PN")
      .Byte(1)
      .Dword(extended)
      .Word(4800)
      .PadTo(0x28)
      .Done();
}

class MemorySlotsTest : public RecordedInfoTest {
 protected:
  std::vector<UINT8> CpuFlags() { return Variable(u"VoCpuFlags", SetupVariableGuid); }

  // A new boot whose SMBIOS table holds Records, then the fill.
  void FillWith(const std::vector<host::SmbiosRecord> &records) {
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    service_.Lines.clear();
    UseService(service_);
    SetRecords({});
    for (const host::SmbiosRecord &r : records) {
      EFI_SMBIOS_HANDLE h = r.handle;
      ASSERT_EQ(EFI_SUCCESS, Smbios().AddRaw(r.Bytes(), &h));
    }
    Fill();
  }
};

host::SmbiosRecord WithoutStrings(host::SmbiosRecord record) {
  record.strings.clear();  // string numbers now point beyond the set
  return record;
}

// Lines 52 on name the slots, lines 68 on show size and maker; VoCpuFlags
// bytes 2 and 4 count the devices of the first and second array.
TEST_F(MemorySlotsTest, DevicesOfTheArraysTakeTheirLines) {
  struct Case {
    const char *what;
    std::vector<host::SmbiosRecord> records;
    std::vector<UINT8> cpuFlags;
    std::map<UINTN, std::u16string> lines;
  };
  const Case cases[] = {
      {"four devices of the first array",
       {Array(0x1000, 4), Device(0x1100, 0x1000, 8192, 0, "A1", "ABC"), Device(0x1101, 0x1000, 0, 0, "A2", "0000"),
        Device(0x1102, 0x1000, 0xFFFF, 0, "A3", "0000"), Device(0x1103, 0x1000, 0x7FFF, 32768, "A4", "XYZ")},
       {0, 0, 4, 0, 0, 0},
       {{68, u"8 GB ABC"}, {69, u"Empty"}, {70, u"Empty"}, {71, u"32 GB XYZ"}, {52, u"A1"}, {55, u"A4"}}},
      // 512 MB rounds down to no whole gigabyte; 1000 GB does not fit the
      // size text, which is cut.
      {"a second array uses the second processor's lines",
       {Array(0x1000, 1), Device(0x1100, 0x1000, 512, 0, "A1", "ABC"), Array(0x1001, 3),
        Device(0x1101, 0x1001, 0x7FFF, 1000 * 1024, "B1", "Big")},
       {0, 0, 1, 0, 3, 0},
       {{68, u"Empty"}, {60, u"B1"}, {76, u"1000 G Big"}}},
      // A device counted in kilobytes is smaller than a gigabyte: it takes
      // its own number and shows "Empty".
      {"a device counted in kilobytes takes its own line",
       {Array(0x1000, 2), Device(0x1100, 0x1000, 0x8000 | 512, 0, "K1", "ABC"),
        Device(0x1101, 0x1000, 4096, 0, "A2", "ABC")},
       {0, 0, 2, 0, 0, 0},
       {{52, u"K1"}, {68, u"Empty"}, {53, u"A2"}, {69, u"4 GB ABC"}}},
      // A missing manufacturer or locator string leaves the label alone and
      // shows the size only.
      {"missing strings",
       {Array(0x1000, 1), WithoutStrings(Device(0x1100, 0x1000, 2048, 0, "L", "Maker"))},
       {0, 0, 1, 0, 0, 0},
       {{52, u"<unset>"}, {68, u"2 GB"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FillWith(c.records);
    EXPECT_EQ(c.cpuFlags, CpuFlags());
    for (const auto &[id, text] : c.lines) EXPECT_EQ(text, Got(id)) << "line " << id;
  }
}

// A sixteen-slot board shows its first eight slots on the eight lines;
// devices 9 to 16 are left out rather than written over them, and no size is
// stored outside the eight-entry table.
TEST_F(MemorySlotsTest, MoreThanEightDevicesShowTheFirstEight) {
  std::vector<host::SmbiosRecord> records = {Array(0x1000, 16)};
  for (uint16_t i = 0; i < 16; ++i) {
    records.push_back(Device(static_cast<uint16_t>(0x1100 + i), 0x1000, static_cast<uint16_t>((i + 1) * 1024), 0,
                             "D" + std::to_string(i + 1), "M"));
  }
  FillWith(records);
  EXPECT_EQ(16, CpuFlags()[2]);
  EXPECT_EQ(u"D1", Got(52));
  EXPECT_EQ(u"1 GB M", Got(68));
  EXPECT_EQ(u"D8", Got(59));
  EXPECT_EQ(u"8 GB M", Got(75));
  // Nothing of devices 9 to 16 anywhere.
  for (const auto &[id, text] : service_.Lines) {
    for (int device = 9; device <= 16; ++device) {
      std::string number = std::to_string(device);
      EXPECT_NE(std::u16string(u"D") + std::u16string(number.begin(), number.end()), text) << id;
      EXPECT_NE(std::u16string(number.begin(), number.end()) + u" GB M", text) << id;
    }
  }
}

// Without VoCpuFlags at an array record, that record and the rest are
// passed over.
TEST_F(MemorySlotsTest, UnreadableCpuFlagsStopTheWalk) {
  SetRecords({Device(0x1100, 0x0000, 2048, 0, "Before", "M"), Array(0x1000, 1),
              Device(0x1101, 0x1000, 2048, 0, "After", "M")});
  // A non-volatile VoCpuFlags of another size: the fill's volatile write is
  // refused and the 6-byte read fails.
  DeleteVariable(u"VoCpuFlags", SetupVariableGuid);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VoCpuFlags", SetupVariableGuid, kNvBsRt, std::vector<UINT8>(7, 0)));
  Fill();
  EXPECT_EQ(u"Before", Got(52));
  EXPECT_EQ(u"<unset>", Got(53));
  EXPECT_EQ(std::vector<UINT8>(7, 0), CpuFlags());
}

}  // namespace
