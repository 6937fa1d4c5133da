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

// Breaks text into lines of at most `width` columns: at blanks where it can;
// a word longer than a line at its break points (next to wide characters,
// as East Asian text has no blanks between words), or where the line is
// full when it has none; line feeds end lines. No line starts with closing
// punctuation (a colon, a closing bracket, 。、, in Japanese a small kana or
// ー) nor ends with opening punctuation. A rule (a run of dashes under a
// heading) is cut where the line ends. Always at least one line.
std::vector<std::u32string> Wrap(std::u32string_view text, size_t width);

}  // namespace setupsim
