/*
 * Checks text typed into the network update entries and turns it into numbers or a blank-free
 * list. Small readers take a pointer to the caller's position, consume one number, address, host
 * or port, and leave the position on the character that stopped them. The public checks chain
 * these readers and test that character themselves, because a reader does not require the text to
 * end. Parsed numbers are handed out only after the whole check has passed, and no state is kept
 * between calls.
 */
#include "platform/components/network_settings/typed_addresses.h"

namespace platform {
namespace {

BOOLEAN IsDigit(CHAR16 c) { return c >= u'0' && c <= u'9' ? TRUE : FALSE; }
BOOLEAN IsLetter(CHAR16 c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? TRUE : FALSE; }
CHAR16 Lower(CHAR16 c) { return c >= u'A' && c <= u'Z' ? static_cast<CHAR16>(c - u'A' + u'a') : c; }

VOID Say(const CHAR16 **why, const CHAR16 *text) {
  if (why != nullptr) *why = text;
}

// Reads a decimal number of at most MaxDigits digits at *Text, advancing it.
// Leading zeros are refused unless the number is 0.
BOOLEAN ReadNumber(const CHAR16 **text, UINTN maxDigits, UINT32 *value) {
  // Works on a copy of the position, so a refused number leaves *text where it was. The callers
  // allow 3 or 5 digits, so v stays at or below 99999 and cannot overflow.
  const CHAR16 *p = *text;
  UINTN digits = 0;
  UINT32 v = 0;
  while (IsDigit(p[digits])) {
    if (++digits > maxDigits) return FALSE;
    v = v * 10 + static_cast<UINT32>(p[digits - 1] - u'0');
  }
  if (digits == 0 || (digits > 1 && p[0] == u'0')) return FALSE;
  *text = p + digits;
  *value = v;
  return TRUE;
}

// A dotted address from *Text up to a character that ends it (not a digit
// or '.'), advancing *Text.
BOOLEAN ReadIpv4(const CHAR16 **text, UINT32 *address) {
  const CHAR16 *p = *text;
  UINT32 result = 0;
  for (UINTN part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*p != u'.') return FALSE;
      ++p;
    }
    UINT32 v = 0;
    if (!ReadNumber(&p, 3, &v) || v > 255) return FALSE;
    result = result << 8 | v;
  }
  // Refuses a fifth part, as in 1.2.3.4.5.
  if (IsDigit(*p) || *p == u'.') return FALSE;
  *text = p;
  *address = result;
  return TRUE;
}

// Only the top byte decides: 1 to 126 and 128 to 223 pass.
BOOLEAN UsableHost(UINT32 address) {
  UINT32 first = address >> 24;
  return first != 0 && first != 127 && first < 224 ? TRUE : FALSE;
}

// A host name or dotted address from *Text up to ':', '/' or the end.
BOOLEAN ReadHost(const CHAR16 **text) {
  const CHAR16 *p = *text;
  const CHAR16 *q = p;
  UINT32 address = 0;
  // The address is tried on q, so a name that starts with a digit, such as 3d.example.com, can
  // still be read from p.
  if (IsDigit(*p) && ReadIpv4(&q, &address) && (*q == 0 || *q == u':' || *q == u'/')) {
    if (!UsableHost(address) && (address >> 24) != 127) return FALSE;
    *text = q;
    return TRUE;
  }
  UINTN total = 0;
  UINTN label = 0;
  BOOLEAN sawLetter = FALSE;
  for (; *p != 0 && *p != u':' && *p != u'/'; ++p, ++total) {
    CHAR16 c = *p;
    if (c == u'.') {
      if (label == 0 || p[-1] == u'-') return FALSE;
      label = 0;
      continue;
    }
    if (!IsLetter(c) && !IsDigit(c) && c != u'-') return FALSE;
    if (c == u'-' && label == 0) return FALSE;
    if (IsLetter(c)) sawLetter = TRUE;
    if (++label > 63) return FALSE;
  }
  if (total == 0 || total > 253 || label == 0 || p[-1] == u'-' || !sawLetter) return FALSE;
  *text = p;
  return TRUE;
}

BOOLEAN ReadPort(const CHAR16 **text) {
  UINT32 port = 0;
  if (!ReadNumber(text, 5, &port)) return FALSE;
  return port >= 1 && port <= 65535 ? TRUE : FALSE;
}

// The prefix must be in lower case, since only text is folded. A shorter text mismatches at its
// terminator, so nothing beyond it is read.
BOOLEAN StartsWith(const CHAR16 *text, const CHAR16 *prefix) {
  for (UINTN i = 0; prefix[i] != 0; ++i) {
    if (Lower(text[i]) != prefix[i]) return FALSE;
  }
  return TRUE;
}

UINTN Length(const CHAR16 *text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

BOOLEAN ParseIpv4(const CHAR16 *Text, UINT32 *Address, const CHAR16 **Why) {
  const CHAR16 *p = Text;
  UINT32 address = 0;
  if (Text == nullptr || !ReadIpv4(&p, &address) || *p != 0) {
    Say(Why, u"Type four numbers from 0 to 255 separated by dots, such as 192.168.1.20.");
    return FALSE;
  }
  if (Address != nullptr) *Address = address;
  return TRUE;
}

BOOLEAN ParseHostAddress(const CHAR16 *Text, UINT32 *Address, const CHAR16 **Why) {
  UINT32 address = 0;
  if (!ParseIpv4(Text, &address, Why)) return FALSE;
  if (!UsableHost(address)) {
    Say(Why, u"This address cannot be given to a host (0, 127, or 224 and above).");
    return FALSE;
  }
  if (Address != nullptr) *Address = address;
  return TRUE;
}

BOOLEAN ParseSubnetMask(const CHAR16 *Text, UINT32 *Mask, const CHAR16 **Why) {
  UINT32 mask = 0;
  if (!ParseIpv4(Text, &mask, Why)) return FALSE;
  UINT32 ones = 0;
  while (ones < 32 && (mask & (0x80000000u >> ones)) != 0) ++ones;
  // Zero ones is a separate case because shifting a 32-bit value by 32 is undefined.
  UINT32 expected = ones == 0 ? 0 : ~UINT32(0) << (32 - ones);
  if (mask != expected || ones < 8 || ones > 30) {
    Say(Why, u"A subnet mask has 8 to 30 leading one bits and no others, such as 255.255.255.0.");
    return FALSE;
  }
  if (Mask != nullptr) *Mask = mask;
  return TRUE;
}

BOOLEAN CheckUrl(const CHAR16 *Text, const CHAR16 **Why) {
  const CHAR16 *p = Text;
  if (Text == nullptr) return FALSE;
  if (StartsWith(p, u"https://")) {
    p += 8;
  } else if (StartsWith(p, u"http://")) {
    p += 7;
  } else {
    Say(Why, u"The address must start with http:// or https://.");
    return FALSE;
  }
  if (!ReadHost(&p)) {
    Say(Why, u"The address needs a valid server name after the http:// or https://.");
    return FALSE;
  }
  if (*p == u':') {
    ++p;
    if (!ReadPort(&p)) {
      Say(Why, u"The port after the server name must be a number from 1 to 65535.");
      return FALSE;
    }
  }
  if (*p != 0 && *p != u'/') {
    Say(Why, u"The address needs a valid server name after the http:// or https://.");
    return FALSE;
  }
  for (; *p != 0; ++p) {
    if (*p <= u' ' || *p > u'~') {
      Say(Why, u"The address may hold no blanks and only printable ASCII characters.");
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN CheckProxy(const CHAR16 *Text, const CHAR16 **Why) {
  const CHAR16 *p = Text;
  if (Text == nullptr || !ReadHost(&p) || *p != u':') {
    Say(Why, u"Type the proxy as <server>:<port>, such as proxy.example.com:8080.");
    return FALSE;
  }
  ++p;
  if (!ReadPort(&p) || *p != 0) {
    Say(Why, u"The port after the colon must be a number from 1 to 65535.");
    return FALSE;
  }
  return TRUE;
}

BOOLEAN CheckDnsList(const CHAR16 *Text, CHAR16 *Normalized, UINTN Size, const CHAR16 **Why) {
  if (Text == nullptr || Normalized == nullptr || Size == 0) return FALSE;
  const CHAR16 *p = Text;
  UINTN used = 0;
  UINTN count = 0;
  for (;;) {
    while (*p == u' ') ++p;
    const CHAR16 *start = p;
    UINT32 address = 0;
    // An empty entry, such as the one after a trailing comma, has no digits and fails here.
    if (!ReadIpv4(&p, &address)) {
      Say(Why, u"Type one to four addresses separated by commas, such as 192.168.1.1,8.8.8.8.");
      return FALSE;
    }
    if (!UsableHost(address)) {
      Say(Why, u"A DNS address cannot be 0, 127, or 224 and above.");
      return FALSE;
    }
    if (++count > 4) {
      Say(Why, u"At most four DNS addresses can be given.");
      return FALSE;
    }
    // used can reach Size, where the terminator then goes, so the buffer needs Size + 1
    // characters. The longest list, four addresses of 15 characters and three commas, takes 63.
    if (count > 1 && used < Size) Normalized[used++] = u',';
    for (const CHAR16 *c = start; c < p && used < Size; ++c) Normalized[used++] = *c;
    while (*p == u' ') ++p;
    if (*p == 0) break;
    if (*p != u',') {
      Say(Why, u"Type one to four addresses separated by commas, such as 192.168.1.1,8.8.8.8.");
      return FALSE;
    }
    ++p;
  }
  Normalized[used] = 0;
  return Length(Normalized) == used ? TRUE : FALSE;
}

BOOLEAN ParseBiosVersion(const CHAR16 *Text, UINT16 *Major, UINT16 *Minor, const CHAR16 **Why) {
  const CHAR16 *p = Text;
  UINT32 major = 0;
  UINT32 minor = 0;
  BOOLEAN good = Text != nullptr && ReadNumber(&p, 5, &major) && *p == u'.';
  if (good) {
    ++p;
    // The minor number may have leading zeros: 1.05 has the minor number 5.
    UINTN digits = 0;
    // Takes at most five digits, which fit in 32 bits; a sixth is left at p[digits] and makes the
    // test for the end fail.
    while (IsDigit(p[digits]) && digits < 5) {
      minor = minor * 10 + static_cast<UINT32>(p[digits] - u'0');
      ++digits;
    }
    good = digits > 0 && p[digits] == 0;
  }
  if (!good || major > 65535 || minor > 65535) {
    Say(Why, u"Type the version as <major>.<minor>, such as 1.15.");
    return FALSE;
  }
  if (Major != nullptr) *Major = static_cast<UINT16>(major);
  if (Minor != nullptr) *Minor = static_cast<UINT16>(minor);
  return TRUE;
}

}  // namespace platform
