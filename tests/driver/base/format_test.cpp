/*
 * Tests formatted output into wide and narrow buffers: directives, status texts, truncation and
 * the mixing of character widths. The Wide helpers format into a scratch buffer, check the
 * terminator and return the text, so a table row needs just a format, its arguments as UINT64 and
 * the expected string. FormatWide takes its size in bytes but returns a count of characters,
 * without the terminator.
 */
#include "driver/base/format.h"

#include <gtest/gtest.h>

#include <string>

#include "uefi/system_table.h"

namespace {

// The buffer is 4 characters longer than `bytes` covers and its filler is not zero, so the check
// at [n] passes only if FormatWide put a terminator there.
std::u16string Wide(UINTN bytes, const char16_t *format, UINT64 a = 0, UINT64 b = 0, UINT64 c = 0) {
  std::u16string buffer(bytes / 2 + 4, u'\xAFAF');
  UINTN n = FormatWide(buffer.data(), bytes, format, a, b, c);
  EXPECT_EQ(buffer[n], 0) << "terminated after the characters written";
  return buffer.substr(0, n);
}

std::u16string Wide(const char16_t *format, UINT64 a = 0, UINT64 b = 0, UINT64 c = 0) {
  return Wide(400, format, a, b, c);
}

// Lets pointers share the UINT64 argument columns with numbers; a 0 there serves as the null
// pointer for %s, %a, %g and %t.
UINT64 Ptr(const void *p) { return reinterpret_cast<UINT64>(p); }

struct Case {
  const char16_t *Format;
  UINT64 A;
  UINT64 B;
  const char16_t *Expected;
};

TEST(Format, DirectivesWidthsPrecisionsAndFlags) {
  static const EFI_GUID kGuid = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  static const EFI_TIME kTime = {2024, 3, 7, 9, 5, 0, 0, 0, 0, 0, 0};
  // An asterisk takes its number from the arguments before the value: %*d with 6 and 42 prints 42
  // in a width of 6. Without l or L, %d, %u and %x use the low 32 bits, so 0xFFFFFFFF prints as -1
  // with %d. A comma cancels zero fill: %0,10d pads the 9 characters of 1,234,567 with a blank.
  // %4X fills with zeros, %4x with blanks. A line feed becomes \r\n, also when a \r already stands
  // on either side, while a lone \r stays.
  const Case cases[] = {
      {u"plain", 0, 0, u"plain"},
      {u"%d", 42, 0, u"42"},
      {u"%05d", 7, 0, u"00007"},
      {u"%02d", 123, 0, u"123"},
      {u"%5d|%-5d|", 42, 42, u"   42|42   |"},
      {u"%d", 0xFFFFFFFFu, 0, u"-1"},
      {u"%d", 0xFFFFFFFFFFFFFFFFull, 0, u"-1"},
      {u"%u", 0xFFFFFFFFFFFFFFFFull, 0, u"4294967295"},
      {u"%Ld", 0xFFFFFFFFFFFFFFFFull, 0, u"-1"},
      {u"%lu", 0xFFFFFFFFFFFFFFFFull, 0, u"18446744073709551615"},
      {u"%05d", static_cast<UINT64>(-7), 0, u"-0007"},
      {u"%+d %+d", 5, static_cast<UINT64>(-5), u"+5 -5"},
      {u"% d", 5, 0, u" 5"},
      {u"%+u", 5, 0, u"5"},
      {u"%,d", 1234567, 0, u"1,234,567"},
      {u"%,d", static_cast<UINT64>(-1234), 0, u"-1,234"},
      {u"%0,10d", 1234567, 0, u" 1,234,567"},
      {u"%.3d", 7, 0, u"007"},
      {u"%.0d|", 0, 0, u"|"},
      {u"%6.3d", 7, 0, u"   007"},
      {u"%x", 0xAB, 0, u"AB"},
      {u"%x", 0xFFFFFFFFFFFFFFFEull, 0, u"FFFFFFFE"},
      {u"%4x|%04x", 0xAB, 0xAB, u"  AB|00AB"},
      {u"%X", 0xAB, 0, u"AB"},
      {u"%4X", 0xAB, 0, u"00AB"},
      {u"%016LX", 0xAB, 0, u"00000000000000AB"},
      {u"%lx", 0x123456789ABCDEFull, 0, u"123456789ABCDEF"},
      {u"%p", 0x1234, 0, u"1234"},
      {u"%+ 8p", 0x1234, 0, u"00001234"},
      {u"%*d", 6, 42, u"    42"},
      {u"%.*d", 4, 42, u"0042"},
      {u"%c%c", u'O', u'K', u"OK"},
      {u"%3c", u'x', 0, u"  x"},
      {u"%s", Ptr(u"text"), 0, u"text"},
      {u"%S", Ptr(u"text"), 0, u"text"},
      {u"%6s|%-6s|", Ptr(u"ab"), Ptr(u"ab"), u"    ab|ab    |"},
      {u"%.2s", Ptr(u"text"), 0, u"te"},
      {u"%a", Ptr("ascii"), 0, u"ascii"},
      {u"%s", 0, 0, u"<null string>"},
      {u"%a", 0, 0, u"<null string>"},
      {u"%g", Ptr(&kGuid), 0, u"01234567-89AB-CDEF-0123-456789ABCDEF"},
      {u"%g", 0, 0, u"<null guid>"},
      {u"%t", Ptr(&kTime), 0, u"03/07/2024  09:05"},
      {u"%t", 0, 0, u"<null time>"},
      {u"100%%", 0, 0, u"100%"},
      {u"%q", 0, 0, u"q"},
      {u"a\nb", 0, 0, u"a\r\nb"},
      {u"a\n\rb", 0, 0, u"a\r\nb"},
      {u"a\r\nb", 0, 0, u"a\r\nb"},
      {u"a\rb", 0, 0, u"a\rb"},
      {u"a%\nb", 0, 0, u"a\r\nb"},
      {u"%d MB", 512, 0, u"512 MB"},
      {u"%05d %04d/%02d", 42, 2024, u"00042 2024/00"},
      {u"%s&%s", Ptr(u"H"), Ptr(u"E"), u"H&E"},
      {u"end%", 0, 0, u"end"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Wide(c.Format, c.A, c.B), std::u16string(c.Expected)) << std::string(c.Format, c.Format + 1);
  }
}

TEST(Format, StatusNames) {
  struct StatusCase {
    EFI_STATUS Status;
    const char16_t *Expected;
  };
  // A status without a name prints its low 32 bits as 8 hex digits: EfiError(34) has the error bit
  // at the top and 0x22 below, which gives 00000022. Code 29 is named as reserved, with its number
  // in decimal.
  const StatusCase cases[] = {
      {EFI_SUCCESS, u"Success"},
      {EFI_WARN_UNKNOWN_GLYPH, u"Warning Unknown Glyph"},
      {EFI_WARN_STALE_DATA, u"Warning Stale Data"},
      {EFI_WARN_FILE_SYSTEM, u"00000006"},
      {EFI_LOAD_ERROR, u"Load Error"},
      {EFI_NOT_FOUND, u"Not Found"},
      {EFI_VOLUME_CORRUPTED, u"Volume Corrupt"},
      {EFI_MEDIA_CHANGED, u"Media changed"},
      {EFI_NO_MAPPING, u"No mapping"},
      {EfiError(29), u"Reserved (29)"},
      {EFI_END_OF_FILE, u"End of File"},
      {EFI_COMPROMISED_DATA, u"Compromised Data"},
      {EfiError(34), u"00000022"},
      {EfiError(0), u"00000000"},
  };
  for (const StatusCase &c : cases) EXPECT_EQ(Wide(u"%r", c.Status), std::u16string(c.Expected));
}

TEST(Format, OutputIsCutAtTheBufferEnd) {
  // 1000 bytes hold 499 characters and the terminator.
  std::u16string longText(700, u'x');
  EXPECT_EQ(Wide(1000, u"%s", Ptr(longText.c_str())).size(), 499u);
  // 11 bytes make 5 whole characters, one of them the terminator, so 4 digits remain and the odd
  // byte is not used.
  EXPECT_EQ(Wide(11, u"%d", 1234567), u"1234");
  // The line feed already counts as two characters here, so \r\n uses up the 4 and "cd" is lost.
  EXPECT_EQ(Wide(10, u"ab\ncd"), u"ab\r\n");
  EXPECT_EQ(Wide(8, u"%5d", 1), u"   ");
  EXPECT_EQ(Wide(2, u"%d", 1), u"");
  EXPECT_EQ(Wide(3, u"%d", 1), u"");  // one character is the terminator's

  // Size 0 or no buffer: nothing written.
  CHAR16 untouched[2] = {u'?', u'?'};
  EXPECT_EQ(FormatWide(untouched, 0, u"%d", 5), 0u);
  EXPECT_EQ(FormatWide(untouched, 1, u"%d", 5), 0u);
  EXPECT_EQ(untouched[0], u'?');
  EXPECT_EQ(FormatWide(nullptr, 100, u"%d", 5), 0u);
}

TEST(Format, NarrowAndMixedWidths) {
  CHAR8 narrow[16];
  EXPECT_EQ(FormatNarrow(narrow, sizeof(narrow), "%a/%a/%a", "12", "31", "99"), 8u);
  EXPECT_STREQ(narrow, "12/31/99");
  EXPECT_EQ(FormatNarrow(narrow, 4, "%s", u"wide"), 3u);
  EXPECT_STREQ(narrow, "wid");

  // Narrow format into wide output, as the engine's own flags allow.
  CHAR16 wide[8];
  // The 8 counts characters, not bytes: the 4 written and the terminator already take 10 bytes.
  EXPECT_EQ(FormatWithFlags(wide, 8, WideOutput, "%d-%a", UINT64{7}, "ok"), 4u);
  EXPECT_EQ(std::u16string(wide), u"7-ok");
}

TEST(Format, ValueToWideStringFlags) {
  struct ValueCase {
    UINTN Flags;
    INT64 Value;
    UINTN Width;
    const char16_t *Expected;
  };
  // A non-zero width is the most that is written; with ZeroFill it is also the length to fill up
  // to, sign included, so -42 in 5 gives -0042. GroupThousands cancels the fill, and width 0 sets
  // no limit. The magnitude of INT64_MIN does not fit in an INT64, so its digits have to come from
  // an unsigned value.
  const ValueCase cases[] = {
      {HexDigits, 5, 2, u"5"},
      {HexDigits | ZeroFill, 5, 2, u"05"},
      {HexDigits, 0xBEEF, 0, u"BEEF"},
      {GroupThousands, 1234567, 0, u"1,234,567"},
      {GroupThousands | ZeroFill, 1234, 8, u"1,234"},
      {ZeroFill, 42, 5, u"00042"},
      {ZeroFill, 42, 0, u"42"},
      {0, -42, 0, u"-42"},
      {ZeroFill, -42, 5, u"-0042"},
      {0, 0, 0, u"0"},
      {GroupThousands, INT64_MIN, 0, u"-9,223,372,036,854,775,808"},
      {HexDigits, -1, 0, u"FFFFFFFFFFFFFFFF"},
      {0, 123456, 3, u"123"},  // never more than the width
  };
  for (const ValueCase &c : cases) {
    CHAR16 buffer[40];
    UINTN n = ValueToWideString(buffer, c.Flags, c.Value, c.Width);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.Expected));
    EXPECT_EQ(n, std::u16string(c.Expected).size());
  }
}

}  // namespace
