// Text, numbers and ASCII strings written to a simple text output, for the
// small firmware applications that report what they found on ConOut.
#pragma once

#include "uefi/protocol/simple_text.h"

struct ConsoleWriter {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;

  void Text(const CHAR16 *text) const { Out->OutputString(Out, text); }

  // 0x and the digits without leading zeros, upper case.
  void Hex(UINT64 value) const {
    CHAR16 digits[19] = u"0x";
    UINTN length = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      UINT64 nibble = (value >> shift) & 0xF;
      if (nibble == 0 && !started && shift != 0) continue;
      started = true;
      digits[length++] = static_cast<CHAR16>(nibble < 10 ? u'0' + nibble : u'A' + nibble - 10);
    }
    digits[length] = 0;
    Text(digits);
  }

  void Decimal(UINTN value) const {
    CHAR16 digits[21];
    UINTN n = 20;
    digits[n] = 0;
    do {
      digits[--n] = static_cast<CHAR16>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    Text(digits + n);
  }

  // An 8-bit text, written in pieces of at most 63 characters.
  void Ascii(const CHAR8 *text) const {
    CHAR16 buffer[64];
    while (*text != 0) {
      UINTN n = 0;
      while (n < 63 && text[n] != 0) {
        buffer[n] = static_cast<UINT8>(text[n]);
        ++n;
      }
      buffer[n] = 0;
      Text(buffer);
      text += n;
    }
  }
};
