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

namespace {

// Characters no line may start with: closing punctuation of every script,
// and in Japanese the small kana and the prolonged sound mark.
bool MayNotStartLine(char32_t c) {
  switch (c) {
    // clang-format off
    case U':': case U';': case U',': case U'.': case U'!': case U'?': case U')': case U']': case U'}': case U'>':
    case U'\u00BB': case U'\u2019': case U'\u201D': case U'\u2026':
    case U'\u3001': case U'\u3002': case U'\u300D': case U'\u300F': case U'\u3011': case U'\u3015':
    case U'\u3009': case U'\u300B': case U'\u30FB': case U'\u30FC': case U'\u309D': case U'\u309E':
    case U'\u30FD': case U'\u30FE': case U'\u3005':
    case U'\uFF09': case U'\uFF0C': case U'\uFF0E': case U'\uFF1A': case U'\uFF1B': case U'\uFF01':
    case U'\uFF1F': case U'\uFF3D': case U'\uFF5D':
      return true;
    default:
      break;
      // clang-format on
  }
  // Small hiragana and katakana: ぁぃぅぇぉっゃゅょゎ and their katakana.
  for (char32_t small : {U'\u3041', U'\u3043', U'\u3045', U'\u3047', U'\u3049', U'\u3063', U'\u3083', U'\u3085',
                         U'\u3087', U'\u308E', U'\u3095', U'\u3096'}) {
    if (c == small || c == small + 0x60) return true;
  }
  return c >= U'\u31F0' && c <= U'\u31FF';  // small katakana for Ainu
}

// Characters no line may end with: opening punctuation.
bool MayNotEndLine(char32_t c) {
  switch (c) {
    // clang-format off
    case U'(': case U'[': case U'{': case U'\u00AB': case U'\u2018': case U'\u201C': case U'\u00BF': case U'\u00A1':
    case U'\u300C': case U'\u300E': case U'\u3010': case U'\u3014': case U'\u3008': case U'\u300A':
    case U'\uFF08': case U'\uFF3B': case U'\uFF5B':
      return true;
    default:
      return false;
      // clang-format on
  }
}

// Pieces of a text: runs of blanks, line feeds and words (runs of anything
// else). Punctuation that may not start a line is joined to the word before
// it (with the blanks between: "Disable : No"), punctuation that may not end
// one to the word after it.
struct Piece {
  std::u32string Text;
  bool Blank = false;
  bool LineFeed = false;
};

std::vector<Piece> PiecesOf(std::u32string_view text) {
  std::vector<Piece> tokens;
  for (size_t i = 0; i < text.size();) {
    char32_t c = text[i];
    if (c == U'\r') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (c == U'\n') {
      tokens.push_back(Piece{U"\n", false, true});
      i = end;
      continue;
    }
    if (c == U' ') {
      while (end < text.size() && text[end] == U' ') ++end;
    } else {
      while (end < text.size() && text[end] != U' ' && text[end] != U'\n' && text[end] != U'\r') ++end;
    }
    tokens.push_back(Piece{std::u32string(text.substr(i, end - i)), c == U' ', false});
    i = end;
  }
  std::vector<Piece> pieces;
  for (Piece &token : tokens) {
    if (!token.Blank && !token.LineFeed && MayNotStartLine(token.Text.front())) {
      size_t back = pieces.size();
      while (back > 0 && pieces[back - 1].Blank) --back;
      if (back > 0 && !pieces[back - 1].LineFeed) {
        for (size_t j = back; j < pieces.size(); ++j) pieces[back - 1].Text += pieces[j].Text;
        pieces.resize(back);
        pieces.back().Text += token.Text;
        continue;
      }
    }
    if (!pieces.empty() && !pieces.back().Blank && !pieces.back().LineFeed && !token.Blank && !token.LineFeed &&
        MayNotEndLine(pieces.back().Text.back())) {
      pieces.back().Text += token.Text;
      continue;
    }
    pieces.push_back(std::move(token));
  }
  return pieces;
}

// Whether a line may break inside a word before word[k]: next to a wide
// character (East Asian text has no blanks between its words), unless the
// rules of line starts and ends forbid it.
bool BreakAllowedBefore(std::u32string_view word, size_t k) {
  if (k == 0 || k >= word.size()) return false;
  char32_t before = word[k - 1];
  char32_t after = word[k];
  if (ColumnWidth(before) != 2 && ColumnWidth(after) != 2) return false;
  return !MayNotStartLine(after) && !MayNotEndLine(before);
}

bool HasBreaks(std::u32string_view word) {
  for (size_t k = 1; k < word.size(); ++k) {
    if (BreakAllowedBefore(word, k)) return true;
  }
  return false;
}

// A run of one line-drawing character: dashes, equals signs, underscores.
bool IsRule(std::u32string_view text) {
  if (text.size() < 2) return false;
  char32_t c = text.front();
  if (c != U'-' && c != U'=' && c != U'_' && c != U'\u2500' && c != U'\u2550') return false;
  return text.find_first_not_of(c) == std::u32string_view::npos;
}

}  // namespace

std::vector<std::u32string> Wrap(std::u32string_view text, size_t width) {
  std::vector<std::u32string> lines;
  if (width == 0) width = 1;
  std::u32string line;
  size_t lineColumns = 0;
  auto flush = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(line);
    line.clear();
    lineColumns = 0;
  };
  auto put = [&](std::u32string_view part) {
    line += part;
    lineColumns += ColumnsOf(part);
  };
  // A word with break points, longer than what is left: as much as fits
  // up to a break point on each line, the current one first.
  auto fill = [&](std::u32string_view word) {
    size_t start = 0;
    while (start < word.size()) {
      size_t columns = lineColumns;
      size_t lastBreak = 0;
      size_t i = start;
      for (; i < word.size(); ++i) {
        size_t w = static_cast<size_t>(ColumnWidth(word[i]));
        if (columns + w > width) break;
        columns += w;
        if (i + 1 < word.size() && BreakAllowedBefore(word, i + 1)) lastBreak = i + 1;
      }
      if (i == word.size()) {
        put(word.substr(start));
        return;
      }
      if (lastBreak > start) {
        put(word.substr(start, lastBreak - start));
        start = lastBreak;
      } else if (lineColumns == 0) {
        // No break point within a whole line: cut where it is full.
        size_t cut = i > start ? i : start + 1;
        put(word.substr(start, cut - start));
        start = cut;
      }
      flush();
    }
  };
  for (const Piece &piece : PiecesOf(text)) {
    if (piece.LineFeed) {
      flush();
      continue;
    }
    size_t columns = ColumnsOf(piece.Text);
    if (piece.Blank) {
      if (lineColumns > 0) {
        // Blanks at a line end vanish; inside a line they stay.
        size_t keep = columns < width - lineColumns ? columns : width - lineColumns;
        line.append(keep, U' ');
        lineColumns += keep;
        if (lineColumns >= width) flush();
      }
      continue;
    }
    if (lineColumns + columns <= width) {
      put(piece.Text);
      continue;
    }
    if (IsRule(piece.Text)) {
      // A rule (a heading's line of dashes) ends where the line does.
      put(std::u32string_view(piece.Text).substr(0, width > lineColumns ? width - lineColumns : 0));
      continue;
    }
    bool breaks = HasBreaks(piece.Text);
    // A word that fits a line of its own starts the next line (the blanks
    // are the better break); a longer one breaks at its break points.
    if (breaks && columns > width) {
      fill(piece.Text);
      continue;
    }
    if (lineColumns > 0) flush();
    if (columns <= width) {
      put(piece.Text);
    } else {
      fill(piece.Text);  // no break points: cut where each line is full
    }
  }
  if (!line.empty() || lines.empty()) flush();
  return lines;
}

}  // namespace setupsim
