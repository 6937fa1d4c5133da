#include "platform/host/hii/string_package.h"

#include <gtest/gtest.h>

#include "tests/platform/host/hii/hii_test_data.h"

namespace {

using hii_test::Bytes;
using hii_test::Put16;
using hii_test::Put32;
using hii_test::PutUcs2;

Bytes WithHeader(const std::string &language, const Bytes &blocks) {
  UINT32 hdr = static_cast<UINT32>(46 + language.size() + 1);
  Bytes p;
  Put32(p, static_cast<UINT32>(hdr + blocks.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24));
  Put32(p, hdr);
  Put32(p, hdr);
  p.resize(46, 0);
  p.insert(p.end(), language.begin(), language.end());
  p.push_back(0);
  p.insert(p.end(), blocks.begin(), blocks.end());
  return p;
}

// One block of every type, in an order that gives each string a known id.
Bytes EveryBlockType() {
  Bytes b;
  b.push_back(EFI_HII_SIBT_STRING_SCSU);  // 1
  b.insert(b.end(), {'a', 'b', 0});
  b.insert(b.end(), {EFI_HII_SIBT_STRING_SCSU_FONT, 1, 'c', 0});         // 2
  b.insert(b.end(), {EFI_HII_SIBT_STRINGS_SCSU, 2, 0, 'd', 0, 'e', 0});  // 3, 4
  b.insert(b.end(), {EFI_HII_SIBT_STRINGS_SCSU_FONT, 1, 1, 0, 'f', 0});  // 5
  b.push_back(EFI_HII_SIBT_STRING_UCS2);                                 // 6
  PutUcs2(b, u"G\u00e9");
  b.insert(b.end(), {EFI_HII_SIBT_STRING_UCS2_FONT, 1});  // 7
  PutUcs2(b, u"h");
  b.insert(b.end(), {EFI_HII_SIBT_STRINGS_UCS2, 2, 0});  // 8, 9
  PutUcs2(b, u"i");
  PutUcs2(b, u"j");
  b.insert(b.end(), {EFI_HII_SIBT_STRINGS_UCS2_FONT, 1, 1, 0});  // 10
  PutUcs2(b, u"k");
  b.insert(b.end(), {EFI_HII_SIBT_DUPLICATE, 6, 0});  // 11 = 6
  b.insert(b.end(), {EFI_HII_SIBT_SKIP2, 2, 0});      // 12, 13 skipped
  b.insert(b.end(), {EFI_HII_SIBT_SKIP1, 1});         // 14 skipped
  b.insert(b.end(), {EFI_HII_SIBT_EXT1, 0x77, 5, 0xAA, 0xBB});
  // A font block: EXT2 carrying font id, size, style and name.
  Bytes font = {EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT, 0, 0, 1};
  Put16(font, 19);
  Put32(font, 0);
  PutUcs2(font, u"Fn");
  font[2] = static_cast<UINT8>(font.size());
  b.insert(b.end(), font.begin(), font.end());
  b.insert(b.end(), {EFI_HII_SIBT_EXT4, 0x78, 7, 0, 0, 0, 0xCC});
  // SCSU: quote from window 1 (U+0080..), switch to window 2 (U+0400), then
  // Unicode mode for a CJK character.
  b.insert(b.end(), {EFI_HII_SIBT_STRING_SCSU, 0x02, 0x81, 0x12, 0x90, 0x0F, 0x4E, 0x2D, 0x00, 0x00});  // 15
  b.push_back(EFI_HII_SIBT_STRING_UCS2);                                                                // 16
  PutUcs2(b, u"last");
  b.push_back(EFI_HII_SIBT_END);
  return b;
}

TEST(StringPackage, ReadsEveryBlockType) {
  Bytes pkg = WithHeader("en-US", EveryBlockType());
  host::StringPackageModel m;
  ASSERT_EQ(EFI_SUCCESS, host::ParseStringPackage(pkg.data(), pkg.size(), m));
  EXPECT_EQ("en-US", m.Language);
  const std::vector<std::pair<EFI_STRING_ID, std::u16string>> expected = {
      {1, u"ab"},   {2, u"c"}, {3, u"d"}, {4, u"e"},  {5, u"f"},        {6, u"G\u00e9"},
      {7, u"h"},    {8, u"i"}, {9, u"j"}, {10, u"k"}, {11, u"G\u00e9"}, {15, u"\u00c1\u0410\u4e2d"},
      {16, u"last"}};
  for (const auto &[id, text] : expected) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(m.Strings.count(id));
    EXPECT_EQ(text, m.Strings[id].Text);
  }
  for (EFI_STRING_ID skipped : {12, 13, 14}) EXPECT_FALSE(m.Strings.count(skipped));
  EXPECT_TRUE(m.Strings[7].HasFont);
  EXPECT_EQ(16, m.LastId);
  EXPECT_EQ(3u, m.ExtBlocks.size());

  // Rebuilt, the package reads back the same.
  Bytes again = host::BuildStringPackage(m);
  host::StringPackageModel m2;
  ASSERT_EQ(EFI_SUCCESS, host::ParseStringPackage(again.data(), again.size(), m2));
  EXPECT_EQ(m.LastId, m2.LastId);
  ASSERT_EQ(m.Strings.size(), m2.Strings.size());
  for (const auto &[id, e] : m.Strings) EXPECT_EQ(e.Text, m2.Strings[id].Text);
}

// A NUL quoted in SCSU ends the text as a literal one does: no text holds a
// NUL, so a rebuilt package reads back the same.
TEST(StringPackage, QuotedNulEndsAScsuText) {
  Bytes b = {EFI_HII_SIBT_STRING_SCSU, 'a', 0x01, 0x00,        // quote U+0000 from static window 0
             EFI_HII_SIBT_STRING_SCSU, 'b', 0x0E, 0x00, 0x00,  // quote the UCS-2 character 0
             EFI_HII_SIBT_END};
  Bytes pkg = WithHeader("en-US", b);
  host::StringPackageModel m;
  ASSERT_EQ(EFI_SUCCESS, host::ParseStringPackage(pkg.data(), pkg.size(), m));
  EXPECT_EQ(u"a", m.Strings[1].Text);
  EXPECT_EQ(u"b", m.Strings[2].Text);
  Bytes again = host::BuildStringPackage(m);
  host::StringPackageModel m2;
  ASSERT_EQ(EFI_SUCCESS, host::ParseStringPackage(again.data(), again.size(), m2));
  EXPECT_EQ(u"b", m2.Strings[2].Text);
}

TEST(StringPackage, RefusesEveryTruncationAndMalformedHeaders) {
  Bytes good = WithHeader("en-US", EveryBlockType());
  // Cut the blocks anywhere before END: the length field follows the cut.
  for (size_t cut = 52; cut < good.size(); ++cut) {
    Bytes p(good.begin(), good.begin() + static_cast<long>(cut));
    UINT32 word = static_cast<UINT32>(cut) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24);
    std::memcpy(p.data(), &word, 4);
    host::StringPackageModel m;
    EXPECT_EQ(EFI_INVALID_PARAMETER, host::ParseStringPackage(p.data(), p.size(), m)) << cut;
  }
  auto patched = [&](size_t at, std::initializer_list<UINT8> bytes) {
    Bytes p = good;
    std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<long>(at));
    return p;
  };
  const size_t blocks = 52;
  const std::vector<Bytes> bad = {
      patched(4, {10, 0, 0, 0}),                    // header smaller than its fixed part
      patched(4, {0xFF, 0xFF, 0, 0}),               // header past the package
      patched(8, {20, 0, 0, 0}),                    // blocks start inside the header
      patched(46, {'e', 'n', '-', 'U', 'S', 'x'}),  // language not terminated in the header
      patched(blocks, {0x0C}),                      // unknown block type
      patched(blocks, {EFI_HII_SIBT_EXT1, 0, 2}),   // extended block shorter than its header
      patched(3, {EFI_HII_PACKAGE_FORMS}),          // not a string package
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    host::StringPackageModel m;
    EXPECT_EQ(EFI_INVALID_PARAMETER, host::ParseStringPackage(bad[i].data(), bad[i].size(), m)) << i;
  }
}

TEST(StringPackage, RefusesIdsBeyondTheLastOne) {
  Bytes b = {EFI_HII_SIBT_SKIP2, 0xFF, 0xFF, EFI_HII_SIBT_STRING_UCS2};
  PutUcs2(b, u"x");
  b.push_back(EFI_HII_SIBT_END);
  Bytes p = WithHeader("en", b);
  host::StringPackageModel m;
  EXPECT_EQ(EFI_INVALID_PARAMETER, host::ParseStringPackage(p.data(), p.size(), m));
}

}  // namespace
