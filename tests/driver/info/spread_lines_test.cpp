// Long values over their continuation lines: the Feature Byte over up to
// five lines, the asset tag over two; the line counts in SetupMemFlags.
#include <string>
#include <utility>
#include <vector>

#include "driver/content/setup_variables.h"
#include "driver/info/spread_lines.h"
#include "tests/driver/info/info_fixture.h"

namespace {

std::u16string Text(size_t length) {
  const char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text.push_back(alphabet[i % 36]);
  return text;
}

// A UCS-2 variable of Size bytes holding Text (and its NUL when it fits).
std::vector<UINT8> Ucs2(const std::u16string &text, size_t size) {
  std::vector<UINT8> bytes(size, 0);
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
    bytes[2 * i] = static_cast<UINT8>(text[i]);
    bytes[2 * i + 1] = static_cast<UINT8>(text[i] >> 8);
  }
  return bytes;
}

class SpreadLinesTest : public InfoTest {
 protected:
  // One boot: the Feature Byte stored as Bytes, no SMBIOS records but an
  // enclosure (for the asset tag), then the fill.
  void FillWith(const std::vector<UINT8> &featureByte, const std::u16string &assetTag) {
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"FactoryConfig", FactoryVariableGuid, kNvBsRt, featureByte));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_TAGS", SetupVariableGuid, kNvBsRt, Ucs2(assetTag, 324)));
    SetRecords({Record(3, 3).String("Maker").Byte(3).String("").String("").String("T").Done()});
    Fill();
  }
  UINT8 MemFlag(size_t byte) {
    std::vector<UINT8> flags = Variable(u"SetupMemFlags", SetupVariableGuid);
    return byte < flags.size() ? flags[byte] : 0xEE;
  }
};

// Lines from First on holding Text cut into pieces of the given lengths.
std::vector<std::pair<UINT32, std::u16string>> Pieces(const std::u16string &text, UINT32 first,
                                                      std::initializer_list<size_t> lengths) {
  std::vector<std::pair<UINT32, std::u16string>> lines;
  size_t start = 0;
  for (size_t length : lengths) {
    lines.push_back({first++, text.substr(start, length)});
    start += length;
  }
  return lines;
}

// The Feature Byte takes as many of lines 15 to 19 as it needs (SetupMemFlags
// byte 1 counts them), the asset tag lines 12 and 13 (byte 0 is 1 when it
// takes both). A Feature Byte without a terminator ends at 249 characters
// and never past its variable, which at an odd size ends at its last whole
// character; an asset tag field without its terminator ends at its 81st.
TEST_F(SpreadLinesTest, LongValuesTakeAsManyLinesAsTheyNeed) {
  struct Case {
    const char *what;
    std::vector<UINT8> featureByte;
    std::u16string assetTag;
    UINT8 tagFlag;
    UINT8 featureLines;
    std::vector<std::pair<UINT32, std::u16string>> lines;
  };
  const Case cases[] = {
      {"feature byte of 50", Ucs2(Text(50), 500), u"TAG", 0, 1, Pieces(Text(50), 15, {50})},
      {"feature byte of 51", Ucs2(Text(51), 500), u"TAG", 0, 2, Pieces(Text(51), 15, {26, 25})},
      {"feature byte of 120", Ucs2(Text(120), 500), u"TAG", 0, 3, Pieces(Text(120), 15, {40, 40, 40})},
      {"feature byte of 249", Ucs2(Text(249), 500), u"TAG", 0, 5, Pieces(Text(249), 15, {50, 50, 50, 50, 49})},
      {"empty feature byte", Ucs2(u"", 500), u"TAG", 0, 1, {{15, u""}}},
      {"feature byte of 250 without terminator", Ucs2(Text(250), 500), u"TAG", 0, 5,
       Pieces(Text(250), 15, {50, 50, 50, 50, 49})},
      {"feature byte in an odd-sized variable", {'A', 0, 'B'}, u"TAG", 0, 1, {{15, u"A"}}},
      {"asset tag of 51", Ucs2(u"F", 500), Text(51), 1, 1, Pieces(Text(51), 12, {26, 25})},
      {"asset tag of 50", Ucs2(u"F", 500), Text(50), 0, 1, {{12, Text(50)}}},
      {"asset tag field without terminator", Ucs2(u"F", 500), Text(162), 1, 1, Pieces(Text(162), 12, {41, 40})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FillWith(c.featureByte, c.assetTag);
    EXPECT_EQ(c.tagFlag, MemFlag(0));
    EXPECT_EQ(c.featureLines, MemFlag(1));
    for (const auto &[id, text] : c.lines) EXPECT_EQ(text, Line(id)) << "line " << id;
  }
}

// Without SetupMemFlags the first line keeps the whole text and the
// continuation lines their old ones.
TEST_F(SpreadLinesTest, WithoutMemFlagsNothingIsSpread) {
  Reboot();
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  std::u16string before = Line(16);
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"SetupMemFlags", SetupVariableGuid));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"FactoryConfig", FactoryVariableGuid, kNvBsRt, Ucs2(Text(120), 500)));
  SetRecords({});
  Fill();
  EXPECT_EQ(Text(120), Line(15));
  EXPECT_EQ(before, Line(16));
  EXPECT_FALSE(GetVariable(u"SetupMemFlags", SetupVariableGuid));
}

TEST_F(SpreadLinesTest, AllocationFailuresLeaveNothingAllocated) {
  Reboot();
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  uint64_t failures = SweepAllocationFailures([&](uint64_t nth) {
    size_t before = Pool().LiveBlocks();
    std::u16string text = Text(51);
    SpreadOverTwoLines(text.data(), 12, 13);
    text = Text(120);
    const UINTN ids[kSpreadLineCount] = {15, 16, 17, 18, 19};
    SpreadOverLines(text.data(), ids);
    EXPECT_EQ(before, Pool().LiveBlocks()) << nth;
  });
  EXPECT_GT(failures, 4u);
}

}  // namespace
