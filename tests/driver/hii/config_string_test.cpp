#include "driver/hii/config_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(ConfigString, DecodeHexNameSwapsEachCharacter) {
  CHAR16 name[4];
  UINTN size = sizeof(name);
  EXPECT_EQ(DecodeHexName(name, &size, u"00410062ff&x"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Ab");

  size = 5;
  EXPECT_EQ(DecodeHexName(name, &size, u"004100420043"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
  size = 8;
  EXPECT_EQ(DecodeHexName(nullptr, &size, u"0041"), EFI_INVALID_PARAMETER);
}

std::u16string Header(const std::u16string &guidDigits, const std::u16string &nameDigits) {
  return u"GUID=" + guidDigits + u"&NAME=" + nameDigits + u"&PATH=00";
}

TEST(ConfigString, ParsesGuidAndName) {
  std::u16string request = Header(u"01" + std::u16string(30, u'0'), u"0041006200" ) + u"&OFFSET=0";
  EFI_GUID guid;
  CHAR16 *name = nullptr;
  ASSERT_EQ(ParseConfigHeader(request.c_str(), &guid, &name), EFI_SUCCESS);
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&guid);
  EXPECT_EQ(bytes[0], 0x01);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Ab");  // the two leftover digits are ignored
  free(name);  // host pool blocks come from the C heap only through the fixture; see below
}

}  // namespace
