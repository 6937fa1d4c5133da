// Long values over their continuation lines: the Feature Byte over up to
// five lines, the asset tag over two; the line counts in SetupMemFlags.
#include <string>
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

TEST_F(SpreadLinesTest, FeatureByteTakesAsManyLinesAsItNeeds) {
  struct Case {
    size_t length;
    std::vector<size_t> lines;  // characters on lines 15, 16, ...
  };
  const Case cases[] = {
      {50, {50}}, {51, {26, 25}}, {120, {40, 40, 40}}, {249, {50, 50, 50, 50, 49}}, {0, {0}},
  };
  for (const Case &c : cases) {
    std::u16string text = Text(c.length);
    FillWith(Ucs2(text, 500), u"TAG");
    EXPECT_EQ(c.lines.size(), MemFlag(1)) << c.length;
    size_t start = 0;
    for (size_t k = 0; k < c.lines.size(); ++k) {
      EXPECT_EQ(text.substr(start, c.lines[k]), Line(static_cast<UINT32>(15 + k))) << c.length << " line " << k;
      start += c.lines[k];
    }
  }
}

// 250 characters and no terminator: the first 249 are shown, nothing past
// the variable is read. A variable of an odd size ends at its last whole
// character.
TEST_F(SpreadLinesTest, FeatureByteWithoutTerminatorIsCutAt249) {
  std::u16string text = Text(250);
  FillWith(Ucs2(text, 500), u"TAG");
  EXPECT_EQ(5, MemFlag(1));
  EXPECT_EQ(text.substr(0, 50), Line(15));
  EXPECT_EQ(text.substr(200, 49), Line(19));

  FillWith({'A', 0, 'B'}, u"TAG");
  EXPECT_EQ(u"A", Line(15));
  EXPECT_EQ(1, MemFlag(1));
}

TEST_F(SpreadLinesTest, AssetTagOverTwoLines) {
  std::u16string tag = Text(51);
  FillWith(Ucs2(u"F", 500), tag);
  EXPECT_EQ(1, MemFlag(0));
  EXPECT_EQ(tag.substr(0, 26), Line(12));
  EXPECT_EQ(tag.substr(26), Line(13));

  FillWith(Ucs2(u"F", 500), Text(50));
  EXPECT_EQ(0, MemFlag(0));
  EXPECT_EQ(Text(50), Line(12));
}

// An asset tag field without its terminator ends at its 81st character.
TEST_F(SpreadLinesTest, AssetTagFieldEndsAtItsLastCharacter) {
  std::u16string stored = Text(162);  // the whole variable, no NUL
  FillWith(Ucs2(u"F", 500), stored);
  EXPECT_EQ(1, MemFlag(0));
  EXPECT_EQ(stored.substr(0, 41), Line(12));
  EXPECT_EQ(stored.substr(41, 40), Line(13));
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
