// Text as the screen shows it: conversions between UTF-8, UTF-16 and code
// points, the columns a code point takes on a terminal (wide East Asian
// characters take two), and word wrapping to a column width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace setupsim {

std::u32string FromUtf16(std::u16string_view text);  // unpaired surrogates become U+FFFD
std::u32string FromUtf8(std::string_view text);      // bad bytes become U+FFFD
std::string ToUtf8(std::u32string_view text);
std::u16string ToUtf16(std::u32string_view text);

// 0 for control and combining characters, 2 for wide ones, else 1.
int ColumnWidth(char32_t c);
size_t ColumnsOf(std::u32string_view text);

// Breaks text into lines of at most `width` columns: at blanks where it can,
// inside a word that is longer than a line, between wide characters; line
// feeds end lines. No line starts with closing punctuation (a colon, a
// closing bracket, 。、, and in Japanese a small kana or ー) nor ends with
// opening punctuation, unless a piece is longer than a line. A rule (a run
// of dashes under a heading) is cut where the line ends, not wrapped.
// Always at least one line.
std::vector<std::u32string> Wrap(std::u32string_view text, size_t width);

}  // namespace setupsim
