// Configuration string codec. Parses outside input: see config_string.h.
#include "platform/host/hii/config_string.h"

#include <cstring>

#include "platform/components/support/config_header.h"

namespace host {
namespace {

// Accepts both cases and returns -1 for any other character. CountHex ends its run on that, so
// code that has counted a run can use the digits in it unchecked.
int HexDigit(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsUpperHex(CHAR16 c) { return c >= u'A' && c <= u'F'; }

// Returns 0 when `pos` is at or past the end, so callers need no bounds check of their own before
// asking.
size_t CountHex(std::u16string_view text, size_t pos) {
  size_t n = 0;
  while (pos + n < text.size() && HexDigit(text[pos + n]) >= 0) ++n;
  return n;
}

// Reads a number of one or more hex digits at `pos`.
EFI_STATUS ReadNumber(std::u16string_view text, size_t &pos, UINT64 &value, size_t &errorAt) {
  size_t n = CountHex(text, pos);
  if (n == 0) {
    errorAt = pos;
    return EFI_INVALID_PARAMETER;
  }
  value = 0;
  for (size_t i = 0; i < n; ++i) {
    // A nonzero top nibble would be shifted out by the next digit. Testing the value rather than
    // the digit count lets any number of leading zeros through: 0 followed by sixteen f's parses,
    // while 1 followed by sixteen zeros fails at its last digit.
    if (value >> 60) {
      errorAt = pos + i;
      return EFI_INVALID_PARAMETER;
    }
    value = (value << 4) | static_cast<UINT64>(HexDigit(text[pos + i]));
  }
  pos += n;
  return EFI_SUCCESS;
}

// Matches `word` exactly, case included. `pos` moves only on a full match; on failure `errorAt` is
// the first character that differs, or the end of the text if it ran out.
EFI_STATUS Expect(std::u16string_view text, size_t &pos, std::u16string_view word, size_t &errorAt) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (pos + i >= text.size() || text[pos + i] != word[i]) {
      errorAt = pos + i;
      return EFI_INVALID_PARAMETER;
    }
  }
  pos += word.size();
  return EFI_SUCCESS;
}

// `minDigits` pads with zeros but never truncates: 0x12345 with a minimum of 4 still gives five
// digits. Zero yields one digit even with a minimum of 0, because the loop body runs before its
// test.
void AppendHex(std::u16string &out, UINT64 v, int minDigits, bool upperCase = false) {
  const CHAR16 *digits = upperCase ? u"0123456789ABCDEF" : u"0123456789abcdef";
  // Sixteen digits hold any 64-bit value. They are produced lowest first and then copied out in
  // reverse.
  CHAR16 tmp[16];
  int n = 0;
  do {
    tmp[n++] = digits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  for (int i = n; i < minDigits; ++i) out.push_back(u'0');
  while (n > 0) out.push_back(tmp[--n]);
}

}  // namespace

std::u16string HexDigits(UINT64 value, int minDigits, bool upperCase) {
  std::u16string out;
  AppendHex(out, value, minDigits, upperCase);
  return out;
}

// Reads at most `max` characters and returns `max` when no terminator is found among them, so the
// buffer need not be terminated. Null counts as empty.
size_t StrLen16(const CHAR16 *s, size_t max) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// Parses GUID, NAME and PATH in that fixed order and stops at the end of the text or at the '&'
// that starts the elements. On failure `header` may be partly filled, and `errorAt` is where
// parsing stopped.
EFI_STATUS ParseConfigHeader(std::u16string_view text, ConfigHeader &header, size_t &errorAt) {
  header = ConfigHeader{};
  size_t pos = 0;
  if (EFI_STATUS s = Expect(text, pos, u"GUID=", errorAt); EFI_ERROR(s)) return s;
  UINT8 *g = reinterpret_cast<UINT8 *>(&header.Guid);
  for (int i = 0; i < 32; ++i) {
    int d = pos < text.size() ? HexDigit(text[pos]) : -1;
    if (d < 0) {
      errorAt = pos;
      return EFI_INVALID_PARAMETER;
    }
    if (IsUpperHex(text[pos])) header.GuidAndNameLowerCase = false;
    // Digit pairs fill the GUID in memory order, without swapping its integer fields;
    // BuildConfigHeader writes it the same way, so the two round-trip. The even digit assigns the
    // high nibble and the odd one ORs in the low nibble.
    g[i / 2] = static_cast<UINT8>(i % 2 == 0 ? d << 4 : g[i / 2] | d);
    ++pos;
  }
  if (EFI_STATUS s = Expect(text, pos, u"&NAME=", errorAt); EFI_ERROR(s)) return s;
  size_t n = CountHex(text, pos);
  // Each name character takes exactly four digits, as in 0041 for 'A'. An empty name passes, since
  // 0 is a multiple of 4; the path below needs at least one byte.
  if (n % 4 != 0) {
    errorAt = pos + n;
    return EFI_INVALID_PARAMETER;
  }
  for (size_t i = 0; i < n; i += 4) {
    unsigned c = 0;
    for (size_t k = 0; k < 4; ++k) {
      CHAR16 ch = text[pos + i + k];
      if (IsUpperHex(ch)) header.GuidAndNameLowerCase = false;
      c = (c << 4) | static_cast<unsigned>(HexDigit(ch));
    }
    header.Name.push_back(static_cast<CHAR16>(c));
  }
  pos += n;
  if (EFI_STATUS s = Expect(text, pos, u"&PATH=", errorAt); EFI_ERROR(s)) return s;
  n = CountHex(text, pos);
  if (n == 0 || n % 2 != 0) {
    errorAt = pos + n;
    return EFI_INVALID_PARAMETER;
  }
  for (size_t i = 0; i < n; i += 2) {
    header.Path.push_back(static_cast<UINT8>(HexDigit(text[pos + i]) << 4 | HexDigit(text[pos + i + 1])));
  }
  pos += n;
  if (pos < text.size() && text[pos] != u'&') {
    errorAt = pos;
    return EFI_INVALID_PARAMETER;
  }
  // Length excludes the '&' that may follow, so the elements start at Length + 1.
  header.Length = pos;
  return EFI_SUCCESS;
}

// Reads elements separated by '&' until the text ends. Success means at least one element, since
// empty text or a trailing '&' fails on the missing OFFSET. Start, WidthEnd and `errorAt` are
// indexes into the whole of `text`, not relative to the starting `pos`. On failure `elements`
// keeps those parsed so far.
EFI_STATUS ParseConfigElements(std::u16string_view text, size_t pos, bool withValues,
                               std::vector<ConfigElement> &elements, size_t &errorAt, size_t *failedElement) {
  elements.clear();
  for (;;) {
    ConfigElement e;
    e.Start = pos;
    // Set before anything is read, so on failure it names the start of the element being parsed,
    // while `errorAt` gives the exact character.
    if (failedElement != nullptr) *failedElement = pos;
    if (EFI_STATUS s = Expect(text, pos, u"OFFSET=", errorAt); EFI_ERROR(s)) return s;
    if (EFI_STATUS s = ReadNumber(text, pos, e.Offset, errorAt); EFI_ERROR(s)) return s;
    if (EFI_STATUS s = Expect(text, pos, u"&WIDTH=", errorAt); EFI_ERROR(s)) return s;
    size_t widthAt = pos;
    if (EFI_STATUS s = ReadNumber(text, pos, e.Width, errorAt); EFI_ERROR(s)) return s;
    // Rejects a sum that wraps, such as OFFSET ffffffffffffffff with WIDTH 1. The bounds checks in
    // BlockToConfigText and WriteElements add the two without checking again and depend on this.
    if (e.Offset + e.Width < e.Offset) {
      errorAt = widthAt;
      return EFI_INVALID_PARAMETER;
    }
    e.WidthEnd = pos;
    if (withValues) {
      if (EFI_STATUS s = Expect(text, pos, u"&VALUE=", errorAt); EFI_ERROR(s)) return s;
      size_t n = CountHex(text, pos);
      if (n == 0) {
        errorAt = pos;
        return EFI_INVALID_PARAMETER;
      }
      // The last two digits are the byte at OFFSET. Digits beyond WIDTH
      // bytes are dropped and missing ones read as zero, so the value never
      // reaches past its element.
      size_t bytes = (n + 1) / 2;
      // The size follows the digits present and WIDTH only lowers it, so a huge WIDTH with a short
      // value allocates little. With WIDTH 4, the value abc becomes the two bytes bc 0a.
      if (bytes > e.Width) bytes = static_cast<size_t>(e.Width);
      e.Value.assign(bytes, 0);
      for (size_t i = 0; i < n; ++i) {
        size_t fromEnd = n - 1 - i;  // digit index counted from the last digit
        if (fromEnd / 2 >= bytes) continue;
        e.Value[fromEnd / 2] |= static_cast<UINT8>(HexDigit(text[pos + i]) << (fromEnd % 2 ? 4 : 0));
      }
      pos += n;
    }
    elements.push_back(std::move(e));
    if (pos == text.size()) return EFI_SUCCESS;
    if (text[pos] != u'&') {
      errorAt = pos;
      return EFI_INVALID_PARAMETER;
    }
    ++pos;
  }
}

EFI_STATUS BlockToConfigText(std::u16string_view request, const UINT8 *block, size_t blockSize, std::u16string &config,
                             size_t &progress) {
  progress = 0;
  ConfigHeader header;
  size_t errorAt = 0;
  if (EFI_ERROR(ParseConfigHeader(request, header, errorAt))) {
    progress = errorAt;
    return EFI_INVALID_PARAMETER;
  }
  // The answer's header is the request's, rewritten in lower-case hex.
  std::u16string out = BuildConfigHeader(header.Guid, header.Name, header.Path.data(), header.Path.size());
  if (header.Length == request.size()) {
    config = std::move(out);
    progress = request.size();
    return EFI_SUCCESS;
  }
  std::vector<ConfigElement> elements;
  if (EFI_ERROR(ParseConfigElements(request, header.Length + 1, false, elements, errorAt))) {
    progress = errorAt;
    return EFI_INVALID_PARAMETER;
  }
  for (const ConfigElement &e : elements) {
    if (e.Offset + e.Width > blockSize) {
      progress = e.WidthEnd;
      return EFI_DEVICE_ERROR;
    }
  }
  if (block == nullptr) return EFI_INVALID_PARAMETER;
  size_t copied = header.Length;
  for (const ConfigElement &e : elements) {
    out.append(request.substr(copied, e.WidthEnd - copied));
    copied = e.WidthEnd;
    out.append(u"&VALUE=");
    out.append(HexValue(block + e.Offset, static_cast<size_t>(e.Width)));
  }
  out.append(request.substr(copied));
  config = std::move(out);
  progress = request.size();
  return EFI_SUCCESS;
}

namespace {

// Writes the elements that fit; EFI_BUFFER_TOO_SMALL with `needed` (the
// largest OFFSET + WIDTH) when some do not.
EFI_STATUS WriteElements(const std::vector<ConfigElement> &elements, UINT8 *block, size_t blockSize, size_t &needed) {
  needed = 0;
  for (const ConfigElement &e : elements) {
    if (e.Offset + e.Width > needed) needed = static_cast<size_t>(e.Offset + e.Width);
    if (e.Offset + e.Width > blockSize) continue;
    if (e.Width == 0) continue;
    // Value may be shorter than WIDTH; clearing first makes its missing high bytes zero in the
    // block.
    std::memset(block + e.Offset, 0, static_cast<size_t>(e.Width));
    std::memcpy(block + e.Offset, e.Value.data(), e.Value.size());
  }
  return needed > blockSize ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

}  // namespace

// The whole text is parsed before the first write, so malformed text leaves `block` untouched. A
// block that is too small still receives the elements that fit, and `progress` then covers the
// full text.
EFI_STATUS ApplyConfigElements(std::u16string_view text, UINT8 *block, size_t blockSize, size_t &progress,
                               size_t *needed) {
  std::vector<ConfigElement> elements;
  size_t errorAt = 0;
  size_t failed = 0;
  if (EFI_ERROR(ParseConfigElements(text, 0, true, elements, errorAt, &failed))) {
    progress = failed;
    return EFI_INVALID_PARAMETER;
  }
  size_t need = 0;
  EFI_STATUS s = WriteElements(elements, block, blockSize, need);
  if (needed != nullptr) *needed = need;
  progress = text.size();
  return s;
}

EFI_STATUS ConfigToBlockBytes(std::u16string_view response, UINT8 *block, size_t &blockSize, size_t &progress) {
  progress = 0;
  ConfigHeader header;
  size_t errorAt = 0;
  if (EFI_ERROR(ParseConfigHeader(response, header, errorAt))) {
    progress = errorAt;
    return EFI_INVALID_PARAMETER;
  }
  // A bare header, or a header followed by '&' alone, carries nothing.
  if (header.Length + 1 >= response.size()) {
    progress = header.Length;
    return EFI_INVALID_PARAMETER;
  }
  std::u16string_view rest = response.substr(header.Length + 1);
  size_t at = 0;
  size_t needed = 0;
  EFI_STATUS s = ApplyConfigElements(rest, block, blockSize, at, &needed);
  if (s == EFI_INVALID_PARAMETER) {
    // `rest` begins at Length + 1, so adding `at` to Length alone lands one character before the
    // element.
    progress = header.Length + at;  // the '&' before the element that failed
    return s;
  }
  progress = response.size();
  if (s == EFI_BUFFER_TOO_SMALL) {
    blockSize = needed;
    return s;
  }
  // On success the size becomes the index of the last byte covered, not a count: OFFSET 4 with
  // WIDTH 2 gives 5. When the block is too small, it is the full count needed instead.
  blockSize = needed == 0 ? 0 : needed - 1;
  return EFI_SUCCESS;
}

std::u16string BuildConfigHeader(const EFI_GUID &guid, std::u16string_view name, const UINT8 *path, size_t pathSize) {
  std::u16string out(platform::ConfigHeaderLength(name.size(), pathSize), u'\0');
  platform::WriteConfigHeader(out.data(), guid, name.data(), name.size(), path, pathSize);
  return out;
}

// The leading '&' lets the result be appended straight to a header or to another element: offset
// 0x10 and width 2 give &OFFSET=0010&WIDTH=0002.
std::u16string BuildRequestElement(UINT64 offset, UINT64 width) {
  std::u16string out = u"&OFFSET=";
  AppendHex(out, offset, 4);
  out.append(u"&WIDTH=");
  AppendHex(out, width, 4);
  return out;
}

std::u16string HexValue(const UINT8 *bytes, size_t width) {
  std::u16string out;
  out.reserve(width * 2);
  // Runs from the last byte to the first, so bytes 34 12 become 1234, matching the order
  // ParseConfigElements reads. Testing before the decrement keeps the unsigned index from wrapping
  // and gives an empty string for width 0.
  for (size_t i = width; i-- > 0;) AppendHex(out, bytes[i], 2);
  return out;
}

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    UINT32 c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    UINT32 c = b;
    size_t extra = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      extra = 1;
    }
    ++i;
    for (size_t k = 0; k < extra && i < text.size(); ++k, ++i)
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<CHAR16>(0xD800 + (c >> 10)));
      out.push_back(static_cast<CHAR16>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<CHAR16>(c));
    }
  }
  return out;
}

}  // namespace host
