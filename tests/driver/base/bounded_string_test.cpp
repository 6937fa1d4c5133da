/*
 * Pins down the contract of the bounded CHAR16 string helpers: sizes count characters with the
 * terminator included, and lack of room, overlap and bad arguments are told apart by status. Many
 * cases sit right at the edge of the room.
 */
#include "driver/base/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedString, LengthStopsAtNulAndAtTheCap) {
  EXPECT_EQ(StrLength(nullptr), 0u);
  EXPECT_EQ(StrLength(u""), 0u);
  EXPECT_EQ(StrLength(u"abc"), 3u);
  std::u16string huge(kMaxStringLength + 10, u'x');
  EXPECT_EQ(StrLength(huge.c_str()), kMaxStringLength);
}

TEST(BoundedString, EqualMeansTheSameCharactersToTheNul) {
  // A null pointer does not equal the empty string, although StrLength gives 0 for both.
  struct {
    const CHAR16 *a;
    const CHAR16 *b;
    BOOLEAN equal;
  } const cases[] = {
      {u"AdminPW", u"AdminPW", TRUE},  {u"", u"", TRUE},
      {u"AdminPW", u"AdminPw", FALSE}, {u"Admin", u"AdminPW", FALSE},
      {u"AdminPW", u"Admin", FALSE},   {nullptr, u"", FALSE},
      {u"", nullptr, FALSE},
  };
  for (const auto &c : cases) EXPECT_EQ(c.equal, StrEqual(c.a, c.b));
}

TEST(BoundedString, CopyFitsOnlyWithRoomForTheTerminator) {
  struct CopyCase {
    const char16_t *Source;
    UINTN DestMax;
    EFI_STATUS Expected;
  };
  const CopyCase cases[] = {
      {u"abcd", 5, EFI_SUCCESS},
      {u"abcde", 5, EFI_BUFFER_TOO_SMALL},
      {u"", 1, EFI_SUCCESS},
      {u"a", 1, EFI_BUFFER_TOO_SMALL},
      {u"abcd", 0, EFI_INVALID_PARAMETER},
      {u"abcd", kMaxStringLength + 1, EFI_INVALID_PARAMETER},
  };
  for (const CopyCase &c : cases) {
    CHAR16 dest[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
    EXPECT_EQ(StrCopyBounded(dest, c.DestMax, c.Source), c.Expected) << c.DestMax;
    if (c.Expected == EFI_SUCCESS) EXPECT_EQ(std::u16string(dest), std::u16string(c.Source));
  }
  CHAR16 dest[4];
  EXPECT_EQ(StrCopyBounded(nullptr, 4, u"a"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StrCopyBounded(dest, 4, nullptr), EFI_INVALID_PARAMETER);
}

TEST(BoundedString, OverlapIsRefused) {
  // Six characters and the terminator take elements 0 to 6. A destination starting at 2 reaches
  // into them, one from 8 to 15 does not.
  CHAR16 text[16] = u"abcdef";
  EXPECT_EQ(StrCopyBounded(text + 2, 8, text), EFI_ACCESS_DENIED);
  EXPECT_EQ(StrCopyBounded(text, 8, text + 2), EFI_ACCESS_DENIED);
  EXPECT_EQ(StrAppendBounded(text, 16, text + 3), EFI_ACCESS_DENIED);
  EXPECT_EQ(std::u16string(text), u"abcdef");
  EXPECT_EQ(StrCopyBounded(text + 8, 8, text), EFI_SUCCESS);  // adjacent, not overlapping
}

TEST(BoundedString, AppendUsesTheRoomLeft) {
  // 3 + 4 characters and the terminator fill all 8 elements, so "h" no longer fits, but an empty
  // string, which needs no further room, still does.
  CHAR16 dest[8] = u"abc";
  EXPECT_EQ(StrAppendBounded(dest, 8, u"defg"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(dest), u"abcdefg");
  EXPECT_EQ(StrAppendBounded(dest, 8, u"h"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(StrAppendBounded(dest, 8, u""), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(dest), u"abcdefg");

  // Even an empty append fails here, as there is no end of text to append at.
  CHAR16 full[4] = {u'a', u'b', u'c', u'd'};  // no terminator within DestMax
  EXPECT_EQ(StrAppendBounded(full, 4, u""), EFI_BAD_BUFFER_SIZE);
}

TEST(BoundedString, AsciiWidensEachByte) {
  CHAR16 dest[6];
  EXPECT_EQ(AsciiToUcs2Bounded("Hello", dest, 6), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(dest), u"Hello");
  EXPECT_EQ(AsciiToUcs2Bounded("Hello!", dest, 6), EFI_BUFFER_TOO_SMALL);
  // 0xE9 has its top bit set: widened through a signed char it would become 0xFFE9 instead of
  // U+00E9.
  EXPECT_EQ(AsciiToUcs2Bounded("\xE9", dest, 6), EFI_SUCCESS);
  EXPECT_EQ(dest[0], u'\u00E9');
  EXPECT_EQ(AsciiToUcs2Bounded(nullptr, dest, 6), EFI_INVALID_PARAMETER);
}

}  // namespace
