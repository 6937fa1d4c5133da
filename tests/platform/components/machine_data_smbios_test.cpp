// The machine data saved in Setup reaches the SMBIOS table through the
// SMBIOS protocol: strings the records carry are updated, strings they lack
// are added by adding the record again, an empty field leaves no string, and
// nothing changes without a readable VO_MUD.
#include <string>
#include <vector>

#include "platform/components/machine_data_smbios/machine_data_smbios.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/host/profile/smbios_record_builder.h"
#include "platform/host/smbios/smbios_table.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr size_t kMudSize = 390;

// Byte offsets of the fields in VO_MUD and their slots in characters.
struct Field {
  size_t offset;
  size_t chars;
};
constexpr Field kSerial = {0, 33};
constexpr Field kSku = {66, 49};
constexpr Field kFamily = {164, 49};
constexpr Field kBoardCt = {262, 15};
constexpr Field kProduct = {292, 41};

void PutField(std::vector<UINT8> &mud, Field field, const std::u16string &text) {
  for (size_t i = 0; i < field.chars; ++i) {
    char16_t c = i < text.size() ? text[i] : 0;
    mud[field.offset + 2 * i] = static_cast<UINT8>(c);
    mud[field.offset + 2 * i + 1] = static_cast<UINT8>(c >> 8);
  }
}

// Type 1 up to Family (0x1A): manufacturer, product, version, serial, UUID,
// wake-up type, SKU, family.
host::SmbiosRecord SystemRecord(const std::string &product, const std::string &serial, const std::string &sku,
                                const std::string &family) {
  return host::SmbiosRecordBuilder(1, 0x0100)
      .String("Maker")
      .String(product)
      .String("1.0")
      .String(serial)
      .PadTo(0x18)
      .Byte(6)
      .String(sku)
      .String(family)
      .Done();
}

class MachineDataSmbiosTest : public HostTest {
 protected:
  void Install(const std::vector<host::SmbiosRecord> &records) {
    ASSERT_EQ(EFI_SUCCESS, host::SmbiosTable::Install(Boot(), records));
  }
  void StoreMud(const std::vector<UINT8> &mud) {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_MUD", platform::kFactoryVariableGuid, kNvBsRt, mud));
  }
  // The string at `offset` of the first record of `type`: "" for number 0,
  // "<none>" without such a record.
  std::string StringAt(uint8_t type, size_t offset) {
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TYPE filter = type;
    EFI_SMBIOS_TABLE_HEADER *record = nullptr;
    if (host::SmbiosTable::Of(Boot())->GetNext(&handle, &filter, &record, nullptr) != EFI_SUCCESS) return "<none>";
    const auto *bytes = reinterpret_cast<const char *>(record);
    if (offset >= record->Length) return "<short>";
    unsigned number = static_cast<uint8_t>(bytes[offset]);
    if (number == 0) return "";
    const char *s = bytes + record->Length;
    for (unsigned n = 1; n < number; ++n) s += std::string(s).size() + 1;
    return s;
  }
};

TEST_F(MachineDataSmbiosTest, StoredFieldsBecomeTheSystemAndBoardStrings) {
  // Manufacturer, product, version: no serial field.
  host::SmbiosRecord board = host::SmbiosRecordBuilder(2, 0x0200).String("Board Maker").String("B1").String("").Done();
  Install({SystemRecord("Old Product", "OLD-SERIAL", "", "Old Family"), board});
  std::vector<UINT8> mud(kMudSize, 0);
  PutField(mud, kSerial, u"SN-2026-0042");  // longer than the old string
  PutField(mud, kSku, u"SKU-7");            // the record has no SKU string yet
  PutField(mud, kFamily, u"F\u00e9mily");   // outside printable ASCII
  PutField(mud, kBoardCt, u"CT-9");         // the board record is too short for it
  PutField(mud, kProduct, u"");             // left empty
  StoreMud(mud);

  ASSERT_EQ(EFI_SUCCESS, platform::UpdateSmbiosFromMachineData(SystemTable()));
  EXPECT_EQ("SN-2026-0042", StringAt(1, 0x07));
  EXPECT_EQ("SKU-7", StringAt(1, 0x19));
  EXPECT_EQ("F?mily", StringAt(1, 0x1A));
  EXPECT_EQ("", StringAt(1, 0x05));
  EXPECT_EQ("Maker", StringAt(1, 0x04));
  EXPECT_EQ("1.0", StringAt(1, 0x06));
  EXPECT_EQ("<short>", StringAt(2, 0x07));
  EXPECT_EQ("B1", StringAt(2, 0x05));
  // The record added again keeps its handle.
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE one = 1;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  ASSERT_EQ(EFI_SUCCESS, host::SmbiosTable::Of(Boot())->GetNext(&handle, &one, &record, nullptr));
  EXPECT_EQ(0x0100, record->Handle);
}

TEST_F(MachineDataSmbiosTest, BoardSerialCarriesTheCtNumber) {
  Install({host::SmbiosRecordBuilder(2, 0x0200).String("Board Maker").String("B1").String("").String("").Done()});
  std::vector<UINT8> mud(kMudSize, 0);
  PutField(mud, kBoardCt, u"CT-0815");
  StoreMud(mud);
  ASSERT_EQ(EFI_SUCCESS, platform::UpdateSmbiosFromMachineData(SystemTable()));
  EXPECT_EQ("CT-0815", StringAt(2, 0x07));
  EXPECT_EQ("<none>", StringAt(1, 0x07));
}

TEST_F(MachineDataSmbiosTest, WithoutAWholeVoMudNothingChanges) {
  Install({SystemRecord("Product", "SERIAL", "", "")});
  EXPECT_EQ(EFI_NOT_FOUND, platform::UpdateSmbiosFromMachineData(SystemTable()));
  StoreMud(std::vector<UINT8>(kMudSize - 2, 'A'));
  EXPECT_EQ(EFI_NOT_FOUND, platform::UpdateSmbiosFromMachineData(SystemTable()));
  EXPECT_EQ("SERIAL", StringAt(1, 0x07));
  EXPECT_EQ("Product", StringAt(1, 0x05));
}

}  // namespace
