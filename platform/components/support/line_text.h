// A line of text put together in place, cut at its capacity: for the
// messages of the platform's own pop-ups.
#pragma once

#include "uefi/base.h"

namespace platform {

struct LineText {
  static constexpr UINTN kCapacity = 160;
  CHAR16 Text[kCapacity + 1] = {};
  UINTN Used = 0;

  LineText &Add(const CHAR16 *text) {
    for (UINTN i = 0; text != nullptr && text[i] != 0 && Used < kCapacity; ++i) Text[Used++] = text[i];
    Text[Used] = 0;
    return *this;
  }
  // ASCII of at most Max bytes, up to its NUL.
  LineText &AddAscii(const CHAR8 *text, UINTN max) {
    for (UINTN i = 0; text != nullptr && i < max && text[i] != 0 && Used < kCapacity; ++i) {
      Text[Used++] = static_cast<UINT8>(text[i]);
    }
    Text[Used] = 0;
    return *this;
  }
  LineText &AddNumber(UINT64 value) {
    CHAR16 digits[21];
    UINTN n = 0;
    do {
      digits[n++] = static_cast<CHAR16>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0 && Used < kCapacity) Text[Used++] = digits[--n];
    Text[Used] = 0;
    return *this;
  }
  // 0x and the hexadecimal digits, without leading zeros.
  LineText &AddHex(UINT64 value) {
    Add(u"0x");
    CHAR16 digits[17];
    UINTN n = 0;
    do {
      UINT64 d = value & 0xF;
      digits[n++] = static_cast<CHAR16>(d < 10 ? u'0' + d : u'A' + d - 10);
      value >>= 4;
    } while (value != 0);
    while (n > 0 && Used < kCapacity) Text[Used++] = digits[--n];
    Text[Used] = 0;
    return *this;
  }
};

}  // namespace platform
