/*
 * Tests the text codec beneath the routing protocol directly, with no machine or driver. One
 * direction turns a request and a block of bytes into configuration text, the other writes such
 * text back into a block, and both share the header parser. The tests pair the two directions as
 * round trips, then feed each one malformed text and check the status, the progress index and that
 * the output was left alone. Progress here is an index into the text, where the protocol uses a
 * pointer.
 */
#include "platform/host/hii/config_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

using host::BlockToConfigText;
using host::ConfigToBlockBytes;

// GUID 01020304-0506-0708-090a-0b0c0d0e0f10, NAME "Ab", a one-node path.
const std::u16string kHeader = u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=00410062&PATH=7fff0400";

// The GUID's digits are its bytes as they lie in little-endian memory, so Data1 0x01020304 reads
// 04030201. NAME takes four digits for each character, 0041 for 'A' and 0062 for 'b', and PATH two
// for each byte.
TEST(ConfigString, HeaderFieldsDecodeInMemoryOrder) {
  host::ConfigHeader h;
  size_t err = 0;
  ASSERT_EQ(EFI_SUCCESS, host::ParseConfigHeader(kHeader, h, err));
  EXPECT_EQ(0x01020304u, h.Guid.Data1);
  EXPECT_EQ(0x0506, h.Guid.Data2);
  EXPECT_EQ(0x10, h.Guid.Data4[7]);
  EXPECT_EQ(u"Ab", h.Name);
  EXPECT_EQ((std::vector<UINT8>{0x7f, 0xff, 0x04, 0x00}), h.Path);
  EXPECT_EQ(kHeader.size(), h.Length);
  EXPECT_TRUE(h.GuidAndNameLowerCase);
  EXPECT_EQ(kHeader, host::BuildConfigHeader(h.Guid, h.Name, h.Path.data(), h.Path.size()));
}

TEST(ConfigString, RoundTripsEveryWidthFromOneToEight) {
  UINT8 block[16];
  std::iota(block, block + 16, 1);
  for (UINT64 width = 1; width <= 8; ++width) {
    SCOPED_TRACE(width);
    // One digit is enough for the width because the loop stops at 8.
    std::u16string request = kHeader + u"&OFFSET=3&WIDTH=" + std::u16string(1, u'0' + width);
    std::u16string config;
    size_t progress = 0;
    ASSERT_EQ(EFI_SUCCESS, BlockToConfigText(request, block, sizeof block, config, progress));
    EXPECT_EQ(request.size(), progress);
    // VALUE is the little-endian number, most-significant byte first.
    std::u16string value;
    // The test in the condition decrements before the body runs, so the unsigned index goes from
    // width - 1 down to 0 without wrapping. For width 2 the bytes 4 and 5 at offset 3 give "0504".
    for (UINT64 i = width; i-- > 0;) value += host::HexValue(block + 3 + i, 1);
    EXPECT_EQ(request + u"&VALUE=" + value, config);

    UINT8 out[16] = {};
    size_t size = sizeof out;
    ASSERT_EQ(EFI_SUCCESS, ConfigToBlockBytes(config, out, size, progress));
    EXPECT_EQ(config.size(), progress);
    EXPECT_EQ(3 + width - 1, size) << "BlockSize is the index of the last byte written";
    EXPECT_EQ(0, std::memcmp(out + 3, block + 3, width));
    // The bytes on either side of the element must stay zero, which shows that the write kept to
    // its width.
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(0, out[3 + width]);
  }
}

TEST(ConfigString, RoundTripsAWholeVarstoreAndSeveralElements) {
  std::vector<UINT8> store(37);
  std::iota(store.begin(), store.end(), 0x40);
  // Numbers are hex and may carry leading zeros: 25 is 37, the whole store. The second element
  // overlaps the first and repeats bytes 4 and 5, 0x44 and 0x45, which read "4544".
  std::u16string request = kHeader + u"&OFFSET=0&WIDTH=000000000000025&OFFSET=0004&WIDTH=0002";
  std::u16string config;
  size_t progress = 0;
  ASSERT_EQ(EFI_SUCCESS, BlockToConfigText(request, store.data(), store.size(), config, progress));
  EXPECT_NE(std::u16string::npos, config.find(u"&OFFSET=0004&WIDTH=0002&VALUE=4544"));
  // 0xEE does not occur in the store, so a byte that was never written would show in the
  // comparison.
  std::vector<UINT8> back(37, 0xEE);
  size_t size = back.size();
  ASSERT_EQ(EFI_SUCCESS, ConfigToBlockBytes(config, back.data(), size, progress));
  EXPECT_EQ(store, back);
  // The first element ends at index 36 and the second at 5, so the size is the highest index
  // written, not that of the last element.
  EXPECT_EQ(36u, size);
}

TEST(ConfigString, AnswersCarryTheHeaderInLowerCase) {
  std::u16string request = u"GUID=0403020106050807090A0B0C0D0E0F10&NAME=00410062&PATH=7FFF0400";
  std::u16string config;
  size_t progress = 0;
  UINT8 block[1] = {};
  ASSERT_EQ(EFI_SUCCESS, BlockToConfigText(request, block, 1, config, progress));
  EXPECT_EQ(kHeader, config);
  EXPECT_EQ(request.size(), progress);
  // With elements too, the header comes back in lower case; a zero width
  // gives an empty VALUE.
  ASSERT_EQ(EFI_SUCCESS, BlockToConfigText(request + u"&OFFSET=0&WIDTH=0", block, 1, config, progress));
  EXPECT_EQ(kHeader + u"&OFFSET=0&WIDTH=0&VALUE=", config);
}

TEST(ConfigString, ShortValueFillsTheWidthWithZeros) {
  UINT8 block[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  size_t size = 4, progress = 0;
  // An odd number of digits in mixed case is accepted: 1Ab is 0x01AB, so AB and 01 are written and
  // the other two bytes are cleared.
  ASSERT_EQ(EFI_SUCCESS, ConfigToBlockBytes(kHeader + u"&OFFSET=0&WIDTH=4&VALUE=1Ab", block, size, progress));
  EXPECT_EQ((std::vector<UINT8>{0xAB, 0x01, 0, 0}), std::vector<UINT8>(block, block + 4));
}

// One malformed input with the status and stopping point expected for it; the tests of both
// directions use it.
struct Malformed {
  std::u16string text;
  EFI_STATUS status;
  size_t progress;  // index into text
};

// The expected indexes can be counted from the text. A GUID of 31 digits fails at 5 + 31 = 36, and
// a name of three digits at 43 + 3 = 46. A bad tail after "&OFFSET=0&WIDTH=1&VALUE=12" is reported
// at h + 26, the '&' that follows that element.
TEST(ConfigString, ConfigToBlockRefusesMalformedTextAndLeavesTheBlock) {
  const size_t h = kHeader.size();
  // Header faults point at their character; element faults at the '&'
  // before the element, as firmware reports them.
  const std::vector<Malformed> cases = {
      {kHeader, EFI_INVALID_PARAMETER, h},
      {kHeader + u"&", EFI_INVALID_PARAMETER, h},
      {u"GUIX=", EFI_INVALID_PARAMETER, 3},
      {u"GUID=0403020106050807090a0b0c0d0e0f1&NAME=&PATH=00&OFFSET=0&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, 36},
      {u"GUID=04030201060508070g0a0b0c0d0e0f10&NAME=&PATH=00", EFI_INVALID_PARAMETER, 22},
      {u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=004&PATH=00&OFFSET=0&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, 46},
      {u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=0041&PATH=0&OFFSET=0&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, 54},
      {u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=0041", EFI_INVALID_PARAMETER, 47},
      {kHeader + u"&OFFSET=&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, h},
      {kHeader + u"&OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, h},
      {kHeader + u"&OFFSET=0&WIDTH=1&VALUE=", EFI_INVALID_PARAMETER, h},
      {kHeader + u"&OFFSET=0&WIDTH=1&VALUE=12x", EFI_INVALID_PARAMETER, h},
      {kHeader + u"&OFFSET=0&WIDTH=1&VALUE=12&", EFI_INVALID_PARAMETER, h + 26},
      {kHeader + u"&OFFSET=0&WIDTH=1&VALUE=12&ALTCFG=0000", EFI_INVALID_PARAMETER, h + 26},
      {kHeader + u"&OFFSET=11111111111111111&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, h},
      {kHeader + u"&OFFSET=ffffffffffffffff&WIDTH=2&VALUE=1", EFI_INVALID_PARAMETER, h},
  };
  // The last two cases guard the arithmetic: seventeen hex digits do not fit in 64 bits, and
  // offset ffffffffffffffff plus width 2 would wrap round to 1 and seem to fit the block.
  for (const Malformed &c : cases) {
    SCOPED_TRACE(host::ToUtf8(c.text));
    UINT8 block[4] = {9, 9, 9, 9};
    size_t size = 4, progress = 0;
    EXPECT_EQ(c.status, ConfigToBlockBytes(c.text, block, size, progress));
    EXPECT_EQ(c.progress, progress);
    EXPECT_EQ(4u, size);
    // Two cases have a valid element before the fault, and the 9s must survive there too, so
    // nothing may be written until the whole text has parsed.
    EXPECT_EQ((std::vector<UINT8>{9, 9, 9, 9}), std::vector<UINT8>(block, block + 4));
  }
}

// What firmware does with elements that do not fit the block or their width.
TEST(ConfigString, ConfigToBlockAnswersOddElementsAsFirmwareDoes) {
  struct Case {
    std::u16string elements;
    EFI_STATUS status;
    // Has two meanings: the last index written on success, but the bytes needed when the block is
    // too small. Offset 3 with width 2 needs 5, while offset 2 with width 0 gives 2 + 0 - 1 = 1.
    size_t size;
    std::vector<UINT8> block;
  };
  const std::vector<Case> cases = {
      // Elements past the block: those that fit are written, the size needed comes back.
      {u"&OFFSET=0&WIDTH=1&VALUE=ff&OFFSET=3&WIDTH=2&VALUE=1", EFI_BUFFER_TOO_SMALL, 5, {0xff, 9, 9, 9}},
      {u"&OFFSET=4&WIDTH=1&VALUE=1", EFI_BUFFER_TOO_SMALL, 5, {9, 9, 9, 9}},
      // A value longer than its width keeps its last digits.
      {u"&OFFSET=0&WIDTH=1&VALUE=123", EFI_SUCCESS, 0, {0x23, 9, 9, 9}},
      // A zero width writes nothing.
      {u"&OFFSET=2&WIDTH=0&VALUE=00", EFI_SUCCESS, 1, {9, 9, 9, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(host::ToUtf8(c.elements));
    UINT8 block[4] = {9, 9, 9, 9};
    size_t size = 4, progress = 0;
    std::u16string text = kHeader + c.elements;
    EXPECT_EQ(c.status, ConfigToBlockBytes(text, block, size, progress));
    // Progress reaches the end even when the block is too small, since the text itself is well
    // formed.
    EXPECT_EQ(text.size(), progress);
    EXPECT_EQ(c.size, size);
    EXPECT_EQ(c.block, std::vector<UINT8>(block, block + 4));
  }
}

TEST(ConfigString, BlockToConfigRefusesMalformedRequests) {
  // Unlike the other direction, a fault here is reported where parsing stopped: a stray '&' gives
  // h + 1, and VALUE in a request gives h + 18, just past its '&'. An element beyond the block, 2
  // + 3 > 4, is reported at its end, h + 34.
  const size_t h = kHeader.size();
  const std::vector<Malformed> cases = {
      {kHeader + u"&", EFI_INVALID_PARAMETER, h + 1},
      {kHeader + u"&OFFSET=0", EFI_INVALID_PARAMETER, h + 9},
      {kHeader + u"&OFFSET=0&WIDTH=1&VALUE=00", EFI_INVALID_PARAMETER, h + 18},
      {kHeader + u"&OFFSET=0&WIDTH=1&OFFSET=2&WIDTH=3", EFI_DEVICE_ERROR, h + 34},
  };
  for (const Malformed &c : cases) {
    SCOPED_TRACE(host::ToUtf8(c.text));
    UINT8 block[4] = {};
    // The marker shows that a failed call leaves the caller's string as it was.
    std::u16string config = u"untouched";
    size_t progress = 0;
    EXPECT_EQ(c.status, BlockToConfigText(c.text, block, 4, config, progress));
    EXPECT_EQ(c.progress, progress);
    EXPECT_EQ(u"untouched", config);
  }
}

}  // namespace

// The count is a minimum and never cuts digits off: 0x1f4 is padded to "01f4", while 0xabc with a
// minimum of 1 keeps all three digits.
TEST(ConfigString, HexDigitsPadToTheLeastCountInEitherCase) {
  struct Case {
    UINT64 value;
    int minDigits;
    bool upper;
    const char16_t *text;
  };
  for (const Case &c : {Case{0, 1, false, u"0"}, Case{0x1f4, 4, false, u"01f4"}, Case{0xabc, 1, true, u"ABC"},
                        Case{~UINT64{0}, 4, false, u"ffffffffffffffff"}}) {
    EXPECT_EQ(c.text, host::HexDigits(c.value, c.minDigits, c.upper));
  }
}
