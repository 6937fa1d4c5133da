// SMBIOS strings and records that do not keep to their layout.
#include <cstring>
#include <string>
#include <vector>

#include "driver/base/pool.h"
#include "driver/info/smbios_record.h"
#include "tests/driver/info/info_fixture.h"

namespace {

class SmbiosRecordTest : public InfoTest {
 protected:
  void SetUp() override {
    InfoTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
  }
  // The string of Number from a string set given as bytes (copied into a
  // buffer of exactly that size); "<null>" for none.
  std::u16string StringOf(const std::string &set, UINT8 number) {
    std::vector<CHAR8> bytes(set.begin(), set.end());
    CHAR16 *out = reinterpret_cast<CHAR16 *>(1);
    EXPECT_EQ(EFI_SUCCESS, GetSmbiosString(bytes.data(), number, &out));
    if (out == nullptr) return u"<null>";
    std::u16string text(out);
    PoolFree(out);
    return text;
  }
};

TEST_F(SmbiosRecordTest, StringsByNumber) {
  const std::string set("One\0Two\0\0", 9);
  EXPECT_EQ(u"", StringOf(set, 0));
  EXPECT_EQ(u"One", StringOf(set, 1));
  EXPECT_EQ(u"Two", StringOf(set, 2));
  EXPECT_EQ(u"<null>", StringOf(set, 3));
  EXPECT_EQ(u"<null>", StringOf(std::string("\0\0", 2), 1));
  EXPECT_EQ(u"\u00e9t\u00e9", StringOf(std::string("\xe9t\xe9\0\0", 5), 1));
}

TEST_F(SmbiosRecordTest, UnterminatedStringsAreNotTaken) {
  std::string longest(SMBIOS_STRING_MAX_LENGTH, 'L');
  EXPECT_EQ(std::u16string(longest.begin(), longest.end()), StringOf(longest + std::string("\0\0", 2), 1));
  // One character more and no terminator: neither it nor a later one is
  // taken, and the scan stops within the buffer.
  std::string unterminated(SMBIOS_STRING_MAX_LENGTH + 1, 'U');
  EXPECT_EQ(u"<null>", StringOf(unterminated, 1));
  EXPECT_EQ(u"<null>", StringOf(unterminated, 2));
  EXPECT_EQ(u"Ok", StringOf(std::string("Ok\0", 3) + unterminated, 1));
}

// A producer that hands out one record exactly as it lies in its buffer.
struct RawSmbios {
  EFI_SMBIOS_PROTOCOL Protocol;
  std::vector<UINT8> Bytes;

  static RawSmbios *&Current() {
    static RawSmbios *current = nullptr;
    return current;
  }
  static EFI_STATUS EFIAPI GetNext(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *Handle, EFI_SMBIOS_TYPE *,
                                   EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *) {
    if (*Handle != SMBIOS_HANDLE_PI_RESERVED) {
      *Handle = SMBIOS_HANDLE_PI_RESERVED;
      return EFI_NOT_FOUND;
    }
    *Handle = 1;
    *Record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(Current()->Bytes.data());
    return EFI_SUCCESS;
  }
};

// A System Information record whose string set runs to the end of the
// producer's buffer without its terminator: the strings before it are
// shown, nothing is read past the buffer (the sanitizer watches).
TEST_F(SmbiosRecordTest, FillStopsAtAnUnterminatedStringSet) {
  RecordingService service;
  UseService(service);
  RawSmbios raw{};
  raw.Protocol.GetNext = RawSmbios::GetNext;
  std::string strings = std::string("Maker\0Product\0", 14) + std::string(SMBIOS_STRING_MAX_LENGTH + 1, 'S');
  raw.Bytes = {1, 8, 1, 0, 1, 2, 0, 3};
  raw.Bytes.insert(raw.Bytes.end(), strings.begin(), strings.end());
  RawSmbios::Current() = &raw;

  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateHandleBuffer(ByProtocol, &EFI_SMBIOS_PROTOCOL_GUID, nullptr, &count, &handles));
  EFI_HANDLE hostHandle = handles[0];
  BootServices()->FreePool(handles);
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->UninstallProtocolInterface(hostHandle, &EFI_SMBIOS_PROTOCOL_GUID, Smbios().Protocol()));
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &EFI_SMBIOS_PROTOCOL_GUID,
                                                                  EFI_NATIVE_INTERFACE, &raw.Protocol));
  Fill();
  RawSmbios::Current() = nullptr;
  EXPECT_EQ(u"Product", service.Lines[3]);
  EXPECT_EQ(0u, service.Lines.count(4));  // the serial number is the unterminated string
}

}  // namespace
