// The host SMBIOS table: GetNext as the PI protocol walks, Add's checks.
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/smbios/smbios_table.h"
#include "tests/support/host_fixture.h"

namespace {

// Lays out type, length, a zero handle, the formatted bytes and then the strings as given. The
// length covers the 4-byte header and the formatted part but not the strings: one formatted byte
// gives 5. It is a single byte, so formatted must not exceed 251 bytes. The caller supplies the
// NULs that end the strings, which lets a test leave them out.
std::vector<uint8_t> Structure(uint8_t type, std::vector<uint8_t> formatted, const std::string &strings) {
  std::vector<uint8_t> bytes = {type, static_cast<uint8_t>(4 + formatted.size()), 0, 0};
  bytes.insert(bytes.end(), formatted.begin(), formatted.end());
  bytes.insert(bytes.end(), strings.begin(), strings.end());
  return bytes;
}

class SmbiosTableTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, host::SmbiosTable::Install(Boot(), {}));
    ASSERT_EQ(EFI_SUCCESS,
              BootServices()->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&smbios_)));
  }
  EFI_SMBIOS_HANDLE Add(std::vector<uint8_t> bytes, EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED) {
    EXPECT_EQ(EFI_SUCCESS,
              smbios_->Add(smbios_, nullptr, &handle, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(bytes.data())));
    return handle;
  }
  // Handles in walk order, of one type when given.
  std::vector<EFI_SMBIOS_HANDLE> Walk(const EFI_SMBIOS_TYPE *type = nullptr) {
    std::vector<EFI_SMBIOS_HANDLE> out;
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *record = nullptr;
    EFI_SMBIOS_TYPE filter = type != nullptr ? *type : 0;
    while (smbios_->GetNext(smbios_, &handle, type != nullptr ? &filter : nullptr, &record, nullptr) == EFI_SUCCESS) {
      EXPECT_EQ(handle, record->Handle);
      out.push_back(handle);
    }
    EXPECT_EQ(SMBIOS_HANDLE_PI_RESERVED, handle);
    return out;
  }
  EFI_SMBIOS_PROTOCOL *smbios_ = nullptr;
};

TEST_F(SmbiosTableTest, WalksInOrderByTypeAndEndsWithNotFound) {
  // The explicit length keeps the NULs, which a plain literal would lose. A string set ends with
  // an extra NUL, and a record without strings still needs two.
  EFI_SMBIOS_HANDLE a = Add(Structure(1, {1}, std::string("A\0\0", 3)), 0x0100);
  EFI_SMBIOS_HANDLE b = Add(Structure(4, {}, std::string("\0\0", 2)));
  EFI_SMBIOS_HANDLE c = Add(Structure(1, {0}, std::string("\0\0", 2)));
  EXPECT_EQ((std::vector<EFI_SMBIOS_HANDLE>{a, b, c}), Walk());
  EFI_SMBIOS_TYPE one = 1;
  EXPECT_EQ((std::vector<EFI_SMBIOS_HANDLE>{a, c}), Walk(&one));
  EFI_SMBIOS_TYPE seven = 7;
  EXPECT_TRUE(Walk(&seven).empty());

  // An unknown handle to start from ends the walk.
  EFI_SMBIOS_HANDLE handle = 0x7777;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, smbios_->GetNext(smbios_, &handle, nullptr, &record, nullptr));
  EXPECT_EQ(SMBIOS_HANDLE_PI_RESERVED, handle);

  EXPECT_EQ(EFI_SUCCESS, smbios_->Remove(smbios_, b));
  EXPECT_EQ((std::vector<EFI_SMBIOS_HANDLE>{a, c}), Walk());
  EXPECT_EQ(EFI_INVALID_PARAMETER, smbios_->Remove(smbios_, b));
}

TEST_F(SmbiosTableTest, AddRefusesMalformedRecordsAndTakenHandles) {
  Add(Structure(2, {}, std::string("\0\0", 2)), 0x0200);
  std::vector<uint8_t> again = Structure(2, {}, std::string("\0\0", 2));
  EFI_SMBIOS_HANDLE handle = 0x0200;
  // A handle asked for by number is not replaced by a free one when it is taken.
  EXPECT_EQ(EFI_ALREADY_STARTED,
            smbios_->Add(smbios_, nullptr, &handle, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(again.data())));

  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"length below the header", {1, 3, 0, 0, 0, 0}},
      {"string set without its end", Structure(1, {1}, std::string("A\0", 2))},
      {"string above 64 characters", Structure(1, {1}, std::string(65, 'x') + std::string("\0\0", 2))},
      {"no strings but one NUL", Structure(1, {}, std::string("\0", 1))},
  };
  for (const Case &c : cases) {
    EFI_SMBIOS_HANDLE h = SMBIOS_HANDLE_PI_RESERVED;
    // AddRaw knows the size of the bytes, so it can tell that a string set stops too early; Add is
    // handed just a pointer. The 65-character string is one above the limit.
    EXPECT_EQ(EFI_INVALID_PARAMETER, host::SmbiosTable::Of(Boot())->AddRaw(c.bytes, &h)) << c.what;
  }
  // Just the record added at the top remains, so a refused one leaves nothing behind.
  EXPECT_EQ(1u, Walk().size());
}

TEST_F(SmbiosTableTest, UpdateStringReplacesOneStringOfTheSet) {
  EFI_SMBIOS_HANDLE handle = Add(Structure(1, {1, 2, 0}, std::string("Maker\0Model\0\0", 13)), 0x0100);
  char longer[] = "Serial-0042";
  UINTN number = 2;
  ASSERT_EQ(EFI_SUCCESS, smbios_->UpdateString(smbios_, &handle, &number, longer));
  EFI_SMBIOS_HANDLE at = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  ASSERT_EQ(EFI_SUCCESS, smbios_->GetNext(smbios_, &at, nullptr, &record, nullptr));
  std::vector<uint8_t> expected = Structure(1, {1, 2, 0}, std::string("Maker\0Serial-0042\0\0", 19));
  expected[2] = 0x00, expected[3] = 0x01;
  ASSERT_EQ(expected.size(), host::SmbiosTable::StructureSize(reinterpret_cast<uint8_t *>(record), 4096));
  EXPECT_EQ(0, std::memcmp(expected.data(), record, expected.size()));

  struct Case {
    const char *what;
    EFI_SMBIOS_HANDLE handle;
    UINTN number;
    std::string text;
    EFI_STATUS status;
  };
  const Case cases[] = {
      {"no such handle", 0x0200, 1, "x", EFI_INVALID_PARAMETER},
      {"string number 0", handle, 0, "x", EFI_NOT_FOUND},
      {"beyond the set", handle, 3, "x", EFI_NOT_FOUND},
      {"longer than 64 characters", handle, 1, std::string(65, 'x'), EFI_UNSUPPORTED},
      {"empty", handle, 1, "", EFI_INVALID_PARAMETER},
  };
  for (Case c : cases) {
    EXPECT_EQ(c.status, smbios_->UpdateString(smbios_, &c.handle, &c.number, c.text.data())) << c.what;
  }
  ASSERT_EQ(EFI_SUCCESS, smbios_->GetNext(smbios_, &(at = SMBIOS_HANDLE_PI_RESERVED), nullptr, &record, nullptr));
  EXPECT_EQ(0, std::memcmp(expected.data(), record, expected.size())) << "a refused update changed the record";
}

TEST_F(SmbiosTableTest, TheProfileTableHoldsEveryRecord) {
  // The records of a profile keep their handles and bytes.
  host::SmbiosRecord record;
  record.type = 22;
  record.handle = 0x1600;
  record.formatted = {1, 2};
  record.strings = {"Primary", "Maker"};
  Reboot();
  ASSERT_EQ(EFI_SUCCESS, host::SmbiosTable::Install(Boot(), {record}));
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&smbios_)));
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *header = nullptr;
  ASSERT_EQ(EFI_SUCCESS, smbios_->GetNext(smbios_, &handle, nullptr, &header, nullptr));
  std::vector<uint8_t> bytes = record.Bytes();
  EXPECT_EQ(0, std::memcmp(bytes.data(), header, bytes.size()));
  EXPECT_EQ(EFI_ALREADY_STARTED, host::SmbiosTable::Install(Boot(), {}));
}

}  // namespace
