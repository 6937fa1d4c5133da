/*
 * Converts text between UTF-8, UTF-16 and code points, and measures and wraps it in terminal
 * columns. Code points are the common form: the From functions produce them, the To functions
 * consume them, and Wrap works on them with widths from ColumnWidth. Malformed input does not stop
 * a conversion; decoding puts U+FFFD in its place and goes on.
 */
#include "text.h"

#include "platform/host/hii/config_string.h"

namespace setupsim {

std::u32string FromUtf16(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

std::u32string FromUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // Continuation bytes expected after this lead byte; 4 marks a byte that cannot start a
    // sequence.
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    bool good = extra < 4 && i + extra < text.size();
    // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2, the mask 0x0F, and c
    // grows from 0x2 to 0x82 to 0x20AC.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (size_t k = 1; good && k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + k]);
      good = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    if (!good) {
      out.push_back(0xFFFD);
      // Skips just one byte, so a valid character right after a broken sequence is still decoded.
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    host::AppendUtf8(out, c);
  }
  return out;
}

std::u16string ToUtf16(std::u32string_view text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // The reverse of FromUtf16: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
  }
  return out;
}

int ColumnWidth(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if ((c >= 0x0300 && c <= 0x036F) || c == 0x200B || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

size_t ColumnsOf(std::u32string_view text) {
  size_t n = 0;
  for (char32_t c : text) n += ColumnWidth(c);
  return n;
}

// Fills lines greedily, token by token. "ab cde" at width 4 holds "ab " when "cde" no longer fits,
// so flush trims the blank and the result is "ab" and "cde".
std::vector<std::u32string> Wrap(std::u32string_view text, size_t width) {
  std::vector<std::u32string> lines;
  if (width == 0) width = 1;
  std::u32string line;
  size_t lineColumns = 0;
  size_t i = 0;
  auto flush = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(line);
    line.clear();
    lineColumns = 0;
  };
  while (i < text.size()) {
    char32_t c = text[i];
    if (c == U'\n') {
      flush();
      ++i;
      continue;
    }
    if (c == U'\r') {
      ++i;
      continue;
    }
    // A token: one wide character, a run of blanks, or a word.
    size_t end = i + 1;
    if (ColumnWidth(c) != 2 && c != U' ') {
      while (end < text.size() && text[end] != U' ' && text[end] != U'\n' && ColumnWidth(text[end]) != 2) ++end;
    } else if (c == U' ') {
      while (end < text.size() && text[end] == U' ') ++end;
    }
    std::u32string_view token = text.substr(i, end - i);
    size_t tokenColumns = ColumnsOf(token);
    if (c == U' ') {
      // Blanks at the start of a line are dropped, including any indentation in the text.
      if (lineColumns > 0) {
        // Blanks at a line end vanish; inside a line they stay.
        size_t room = width - lineColumns;
        size_t keep = tokenColumns < room ? tokenColumns : room;
        line.append(keep, U' ');
        lineColumns += keep;
        if (lineColumns >= width) flush();
      }
      i = end;
      continue;
    }
    if (lineColumns + tokenColumns <= width) {
      line += token;
      lineColumns += tokenColumns;
      i = end;
      continue;
    }
    if (lineColumns > 0 && tokenColumns <= width) {
      flush();
      // i stays put, so the same token is read again and now fits the empty line.
      continue;  // the token starts the next line
    }
    // Longer than a line: cut it where the line is full.
    for (char32_t t : token) {
      size_t w = static_cast<size_t>(ColumnWidth(t));
      // The lineColumns test avoids an empty line when a single wide character exceeds the width.
      if (lineColumns + w > width && lineColumns > 0) flush();
      line.push_back(t);
      lineColumns += w;
    }
    i = end;
  }
  // Empty text still yields one empty line, while a final line feed adds none.
  if (!line.empty() || lines.empty()) flush();
  return lines;
}

}  // namespace setupsim
