#include "driver/hii/config_string.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/base/pool.h"
#include "tests/driver/hii/hii_support_fixture.h"

namespace {

// Digits are read up to the first non-digit: in a1B&ff the digits a, 1 and B fill two bytes and
// the & ends the run. The 0xEE fill shows that bytes[2] was not written.
TEST(ConfigString, HexToBytesCountsLeadingDigits) {
  UINT8 bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  UINTN length = sizeof(bytes);
  UINTN digits = 0;
  EXPECT_EQ(HexToBytes(bytes, &length, u"a1B&ff", &digits), EFI_SUCCESS);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(digits, 3u);
  EXPECT_EQ(bytes[0], 0xA1);
  EXPECT_EQ(bytes[1], 0xB0);  // odd count: the last low nibble is zero
  EXPECT_EQ(bytes[2], 0xEE);

  // Seven digits round up to four bytes; on failure the length reports that need instead of the
  // two bytes offered.
  length = 2;
  EXPECT_EQ(HexToBytes(bytes, &length, u"0123456", nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 4u);

  length = 4;
  EXPECT_EQ(HexToBytes(bytes, &length, u"", &digits), EFI_SUCCESS);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(digits, 0u);
  EXPECT_EQ(HexToBytes(bytes, nullptr, u"00", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexToBytes(bytes, &length, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// Four digits make one character, high byte first in the text, so the bytes are swapped for
// little-endian memory and 0041 becomes A. The trailing ff is half a character and is dropped.
TEST(ConfigString, DecodeHexNameSwapsEachCharacter) {
  CHAR16 name[4];
  UINTN size = sizeof(name);
  EXPECT_EQ(DecodeHexName(name, &size, u"00410062ff&x"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Ab");

  // Sizes are in bytes and include the terminator: three characters need (3 + 1) * 2 = 8.
  size = 5;
  EXPECT_EQ(DecodeHexName(name, &size, u"004100420043"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
  size = 8;
  EXPECT_EQ(DecodeHexName(nullptr, &size, u"0041"), EFI_INVALID_PARAMETER);
}

TEST(ConfigString, FindOffsetKeyword) {
  const CHAR16 *text = u"GUID=1&NAME=2&PATH=3&OFFSET=0&WIDTH=1&OFFSET=4";
  // GUID=1&, NAME=2& and PATH=3& take seven characters each, so the first OFFSET begins at 21. The
  // result points at the O, past the &.
  EXPECT_EQ(FindOffsetKeyword(text), text + 21);
  EXPECT_EQ(FindOffsetKeyword(u"OFFSE"), nullptr);
  EXPECT_EQ(FindOffsetKeyword(u"offset=0"), nullptr);
  EXPECT_EQ(FindOffsetKeyword(nullptr), nullptr);
}

// With 32 GUID digits the & before NAME stands at 5 + 32 = 37 and the name digits begin at 43, the
// positions the malformed cases below turn on.
std::u16string Header(const std::u16string &guidDigits, const std::u16string &nameDigits) {
  return u"GUID=" + guidDigits + u"&NAME=" + nameDigits + u"&PATH=00";
}

using ConfigHeader = HiiSupportTest;

TEST_F(ConfigHeader, ParsesGuidAndName) {
  std::u16string request = Header(u"01" + std::u16string(30, u'0'), u"00410062") + u"&OFFSET=0&WIDTH=1";
  const std::u16string original = request;
  EFI_GUID guid;
  MemFill(&guid, sizeof(guid), 0xEE);
  CHAR16 *name = nullptr;
  ASSERT_EQ(ParseConfigHeader(request.c_str(), &guid, &name), EFI_SUCCESS);
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&guid);
  EXPECT_EQ(bytes[0], 0x01);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Ab");
  EXPECT_EQ(request, original);
  PoolFree(name);

  // GUID digits in memory order, either case.
  request = Header(u"ce9e3bfbba4a3349b49db4d67d892351", u"0056004f") + u"&";
  ASSERT_EQ(ParseConfigHeader(request.c_str(), &guid, &name), EFI_SUCCESS);
  const EFI_GUID expected = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};
  EXPECT_TRUE(GuidEquals(guid, expected));
  EXPECT_EQ(std::u16string(name), u"VO");
  PoolFree(name);
}

TEST_F(ConfigHeader, MalformedHeadersAreInvalidParameters) {
  const std::u16string zeros(32, u'0');
  struct HeaderCase {
    std::u16string Request;
    bool NameAllocated;
  };
  const HeaderCase cases[] = {
      {u"", false},
      {Header(zeros, u"").substr(0, 43), false},                     // exactly 43 characters
      {u"GUID=" + zeros + u"X" + u"NAME=0041&PATH=00", false},       // no & at 37
      {u"GUID=" + zeros.substr(1) + u"&0NAME=0041&PATH=00", false},  // & at 36, not 37
      {u"GUID=" + zeros + u"&NAME=0041", false},                     // no & after the name
      // GUID fields that are not 32 hex digits.
      {Header(u"12zzz" + zeros.substr(5), u"0041"), false},
      {Header(zeros.substr(1) + u"g", u"0041"), false},
      {Header(zeros.substr(1) + u" ", u"0041"), false},
      {Header(u"-" + zeros.substr(1), u"0041"), false},
      {u"GUID=" + zeros.substr(16) + u"&" + zeros.substr(17) + u"&NAME=0041&PATH=00", false},  // 16 digits
      // NAME fields with a character that is not a hex digit, or not four digits a character.
      {Header(zeros, u"004x"), false},
      {Header(zeros, u"0041 "), false},
      {Header(zeros, u"0041=0042"), false},
      {Header(zeros, u"00410"), false},
      {Header(zeros, u"004100620"), false},
      {Header(zeros, u"0041006200"), false},
      {Header(zeros, u"041"), false},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(std::string(c.Request.begin(), c.Request.end()));
    EFI_GUID guid;
    CHAR16 *name = reinterpret_cast<CHAR16 *>(1);
    EXPECT_EQ(ParseConfigHeader(c.Request.c_str(), &guid, &name), EFI_INVALID_PARAMETER);
    EXPECT_EQ(name != nullptr, c.NameAllocated);
    PoolFree(name);
  }
  EFI_GUID guid;
  CHAR16 *name = nullptr;
  EXPECT_EQ(ParseConfigHeader(Header(zeros, u"0041").c_str(), nullptr, &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseConfigHeader(Header(zeros, u"0041").c_str(), &guid, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseConfigHeader(nullptr, &guid, &name), EFI_INVALID_PARAMETER);
}

TEST_F(ConfigHeader, ParseSweep) {
  const std::u16string request = Header(std::u16string(32, u'0'), u"00410062") + u"&OFFSET=0";
  SweepAllocations([&](uint64_t failing) {
    EFI_GUID guid;
    CHAR16 *name = nullptr;
    // An allocation failure comes back as EFI_INVALID_PARAMETER too, so a caller cannot tell it
    // from a malformed header by the status.
    EXPECT_EQ(ParseConfigHeader(request.c_str(), &guid, &name), failing ? EFI_INVALID_PARAMETER : EFI_SUCCESS);
    EXPECT_EQ(name == nullptr, failing != 0);
    PoolFree(name);
  });
}

}  // namespace
