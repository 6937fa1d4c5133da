/*
 * Formats printf-style text into a bounded buffer of 1- or 2-byte characters. FormatCore walks the
 * format and copies plain characters; at a '%', ReadDirective collects flags and numbers, then
 * PutConversion calls the function that takes the argument and writes it. They share one Output,
 * which drops what does not fit, so a long result is cut but still terminated. GUIDs, times and
 * nameless statuses are first built by a nested call in a small buffer, then put as text so that
 * width and precision apply to the whole. ValueToWideString stands apart and writes straight into
 * its buffer.
 */
#include "driver/base/format.h"

#include "driver/base/bounded_string.h"
#include "driver/base/memory.h"

namespace {

// 'x' and 'X' both use these capitals; they differ only in zero fill.
constexpr CHAR8 kDigits[] = "0123456789ABCDEF";

constexpr UINTN kMaxFieldNumber = 1000000;  // width and precision digits stop growing here
// The GUID is the longest: 32 hex digits, 4 dashes and the NUL take 37.
constexpr UINTN kSmallTextSize = 38;        // GUID, time and status texts

// Where the engine writes: 1- or 2-byte characters, never at or past End,
// which leaves one character for the terminator. Bytes are stored one by one
// so that a caller's buffer needs no particular alignment.
struct Output {
  UINT8 *Bytes;
  BOOLEAN Wide;
  // Counts characters, not bytes; a wide character lies at byte offset Count * 2.
  UINTN Count;
  UINTN End;

  BOOLEAN Full() const { return Count >= End; }

  VOID Put(CHAR16 c) {
    if (Count >= End) return;
    if (Wide) {
      // Low byte first, the order Text::At reads back.
      Bytes[Count * 2] = static_cast<UINT8>(c);
      Bytes[Count * 2 + 1] = static_cast<UINT8>(c >> 8);
    } else {
      // Only the low byte survives in narrow output: U+0141 is stored as 0x41.
      Bytes[Count] = static_cast<UINT8>(c);
    }
    ++Count;
  }

  VOID Repeat(CHAR16 c, UINTN times) {
    // The test for Full ends the loop early when the width is far larger than the buffer.
    for (UINTN i = 0; i < times && !Full(); ++i) Put(c);
  }

  // Count is at most End, so this uses the place kept free. Count stays as it is, and the
  // terminator is not part of the returned length.
  VOID Terminate() {
    if (Wide) {
      Bytes[Count * 2] = 0;
      Bytes[Count * 2 + 1] = 0;
    } else {
      Bytes[Count] = 0;
    }
  }
};

// A NUL-terminated text of 1- or 2-byte characters.
struct Text {
  const UINT8 *Bytes;
  BOOLEAN Wide;

  CHAR16 At(UINTN i) const {
    if (Wide) return static_cast<CHAR16>(Bytes[i * 2] | (Bytes[i * 2 + 1] << 8));
    return Bytes[i];
  }
};

// Walks the format; Peek at the terminator stays there.
struct FormatReader {
  Text Source;
  UINTN Index;

  CHAR16 Peek() const { return Source.At(Index); }
  CHAR16 Next() {
    CHAR16 c = Source.At(Index);
    // Staying on the terminator keeps a format that ends in '%' from being read past its end.
    if (c != 0) ++Index;
    return c;
  }
};

struct Directive {
  BOOLEAN Left;
  BOOLEAN Plus;
  BOOLEAN Space;
  BOOLEAN Comma;
  BOOLEAN Zero;
  BOOLEAN Long;
  UINTN Width;
  // Tells "%.0d" from "%d"; Precision is 0 in both.
  BOOLEAN HasPrecision;
  UINTN Precision;
};

BOOLEAN IsDigit(CHAR16 c) { return c >= '0' && c <= '9'; }

// "\n" becomes "\r\n" and swallows a "\r" right after it; "\r\n" stays
// "\r\n"; a lone "\r" stays "\r".
VOID PutLineBreak(Output &out, FormatReader &format, CHAR16 c) {
  // Each Put checks the room for itself, so a buffer that fills up here can end in a lone "\r".
  out.Put('\r');
  if (c == '\n') {
    out.Put('\n');
    if (format.Peek() == '\r') format.Next();
  } else if (format.Peek() == '\n') {
    out.Put('\n');
    format.Next();
  }
}

VOID PutNumber(Output &out, UINT64 magnitude, BOOLEAN negative, UINTN radix, const Directive &d) {
  // Holds the digits lowest first. The largest 64-bit value has 20 decimal digits, so 24 places
  // are enough for radix 10 and 16.
  CHAR8 digits[24];
  UINTN count = 0;
  // Zero with an explicit precision of 0 has no digits at all; only a sign and padding can remain.
  if (!(d.HasPrecision && d.Precision == 0 && magnitude == 0)) {
    do {
      digits[count++] = kDigits[magnitude % radix];
      magnitude /= radix;
    } while (magnitude != 0);
  }

  CHAR16 prefix = 0;
  if (negative) {
    prefix = '-';
  } else if (d.Plus) {
    prefix = '+';
  } else if (d.Space) {
    prefix = ' ';
  }
  UINTN prefixLength = prefix != 0 ? 1 : 0;

  // Grouping and left justification turn zero fill off.
  BOOLEAN zeroFill = d.Zero && !d.Comma && !d.Left;
  UINTN minimum = d.HasPrecision ? d.Precision : 1;
  // Zero fill works by raising the minimum digit count, so the sign stays in front: "%05d" of -42
  // leaves 4 places after the sign and gives "-0042". An explicit precision takes precedence over
  // it.
  if (zeroFill && !d.HasPrecision && d.Width > prefixLength) {
    UINTN fill = d.Width - prefixLength;
    if (fill > minimum) minimum = fill;
  }
  UINTN total = count > minimum ? count : minimum;
  // One comma for each full group of three to the right of the first digit: 1234567 has 7 digits,
  // (7 - 1) / 3 = 2. Zeros added by a precision count as digits too, so "%,.5d" of 42 gives
  // "00,042".
  UINTN commas = (d.Comma && total > 0) ? (total - 1) / 3 : 0;
  UINTN length = prefixLength + total + commas;
  UINTN padding = d.Width > length ? d.Width - length : 0;

  if (!d.Left) out.Repeat(' ', padding);
  if (prefix != 0) out.Put(prefix);
  for (UINTN remaining = total; remaining > 0 && !out.Full(); --remaining) {
    UINTN i = remaining - 1;  // digit position counted from the right
    // Positions beyond the real digits are the leading zeros.
    out.Put(i < count ? static_cast<CHAR16>(digits[i]) : static_cast<CHAR16>('0'));
    if (d.Comma && i > 0 && i % 3 == 0) out.Put(',');
  }
  if (d.Left) out.Repeat(' ', padding);
}

VOID PutText(Output &out, Text text, const Directive &d) {
  UINTN limit = kMaxStringLength;
  // The limit is tested before each character is read, so "%.4s" looks at no more than 4
  // characters and the text needs no NUL within them.
  if (d.HasPrecision && d.Precision < limit) limit = d.Precision;
  UINTN length = 0;
  while (length < limit && text.At(length) != 0) ++length;
  UINTN padding = d.Width > length ? d.Width - length : 0;

  if (!d.Left) out.Repeat(' ', padding);
  for (UINTN i = 0; i < length && !out.Full(); ++i) out.Put(text.At(i));
  if (d.Left) out.Repeat(' ', padding);
}

Text Narrow(const CHAR8 *s) { return Text{reinterpret_cast<const UINT8 *>(s), FALSE}; }

// The position in a table is the status code, so the order of the entries matters. Errors are
// looked up without the error bit: the bit plus 2 gives "Invalid Parameter". A null result means
// the status has no name, and PutStatus then writes a number.
const CHAR8 *StatusName(EFI_STATUS status) {
  static const CHAR8 *const kWarnings[] = {
      "Success",
      "Warning Unknown Glyph",
      "Warning Delete Failure",
      "Warning Write Failure",
      "Warning Buffer Too Small",
      "Warning Stale Data",
  };
  static const CHAR8 *const kErrors[] = {
      nullptr,
      "Load Error",
      "Invalid Parameter",
      "Unsupported",
      "Bad Buffer Size",
      "Buffer Too Small",
      "Not Ready",
      "Device Error",
      "Write Protected",
      "Out of Resources",
      "Volume Corrupt",
      "Volume Full",
      "No Media",
      "Media changed",
      "Not Found",
      "Access Denied",
      "No Response",
      "No mapping",
      "Time out",
      "Not started",
      "Already started",
      "Aborted",
      "ICMP Error",
      "TFTP Error",
      "Protocol Error",
      "Incompatible Version",
      "Security Violation",
      "CRC Error",
      "End of Media",
      "Reserved (29)",
      "Reserved (30)",
      "End of File",
      "Invalid Language",
      "Compromised Data",
  };
  if (EFI_ERROR(status)) {
    EFI_STATUS code = status & ~kEfiErrorBit;
    return code < sizeof(kErrors) / sizeof(kErrors[0]) ? kErrors[code] : nullptr;
  }
  return status < sizeof(kWarnings) / sizeof(kWarnings[0]) ? kWarnings[status] : nullptr;
}

// Reads flags, width, precision and length mark; returns the type character
// (0 when the format ends inside the directive).
CHAR16 ReadDirective(FormatReader &format, VA_LIST &arguments, Directive &d) {
  BOOLEAN inPrecision = FALSE;
  BOOLEAN widthStarted = FALSE;
  // A number ('*' or digits) is the precision after '.', else the width.
  auto setNumber = [&](UINTN value) {
    if (inPrecision) {
      d.Precision = value;
    } else {
      d.Width = value;
      widthStarted = TRUE;
    }
  };
  for (;;) {
    CHAR16 c = format.Next();
    switch (c) {
      case '-': d.Left = TRUE; break;
      case '+': d.Plus = TRUE; break;
      case ' ': d.Space = TRUE; break;
      case ',': d.Comma = TRUE; break;
      case 'L':
      case 'l': d.Long = TRUE; break;
      case '.':
        inPrecision = TRUE;
        d.HasPrecision = TRUE;
        d.Precision = 0;
        break;
      // Uses up an argument slot before the value's own, so "%*d" takes the width first, then the
      // number. The low 32 bits count as unsigned.
      case '*': setNumber(static_cast<UINT32>(VA_ARG(arguments, UINT64))); break;
      default:
        // A zero is a flag only before the width has begun: in "%010d" the first 0 sets Zero and
        // "10" is the width. After '.', it is a precision digit.
        if (c == '0' && !inPrecision && !widthStarted) {
          d.Zero = TRUE;
          break;
        }
        // Whatever is neither a flag nor a digit ends the directive, the terminator included.
        // Flags may also follow the width: "%5-d" means the same as "%-5d".
        if (!IsDigit(c)) return c;
        {
          UINTN value = static_cast<UINTN>(c - '0');
          while (IsDigit(format.Peek())) {
            value = value * 10 + static_cast<UINTN>(format.Next() - '0');
            // Capping after each digit keeps the number from overflowing, however many digits the
            // format holds.
            if (value > kMaxFieldNumber) value = kMaxFieldNumber;
          }
          setNumber(value);
        }
        break;
    }
  }
}

// One function per conversion: each takes its argument (every argument
// sits in a 64-bit slot) and writes it as the directive asks.

VOID PutSigned(Output &out, VA_LIST &arguments, const Directive &d) {
  UINT64 slot = VA_ARG(arguments, UINT64);
  // Without 'l' only the low 32 bits count, and bit 31 is their sign: a slot of 0xFFFFFFFF prints
  // as -1, with 'l' as 4294967295.
  INT64 value = d.Long ? static_cast<INT64>(slot) : static_cast<INT64>(static_cast<INT32>(static_cast<UINT32>(slot)));
  BOOLEAN negative = value < 0;
  // Negating as unsigned also works for the smallest INT64, whose magnitude does not fit in an
  // INT64.
  UINT64 magnitude = negative ? 0 - static_cast<UINT64>(value) : static_cast<UINT64>(value);
  PutNumber(out, magnitude, negative, 10, d);
}

VOID PutUnsigned(Output &out, VA_LIST &arguments, Directive d) {
  UINT64 slot = VA_ARG(arguments, UINT64);
  // d is a copy, so this changes nothing for the caller. The space and comma flags still apply.
  d.Plus = FALSE;
  PutNumber(out, d.Long ? slot : static_cast<UINT32>(slot), FALSE, 10, d);
}

// 'X' fills with zeros as '0' would.
VOID PutHex(Output &out, VA_LIST &arguments, Directive d, CHAR16 type) {
  UINT64 slot = VA_ARG(arguments, UINT64);
  // Hex is written without sign or grouping. A comma left set would also turn zero fill off in
  // PutNumber.
  d.Plus = d.Space = d.Comma = FALSE;
  // "%8X" of 0x1F gives "0000001F", where "%8x" pads with blanks. With '-' PutNumber drops the
  // zero fill again.
  if (type == 'X') d.Zero = TRUE;
  PutNumber(out, d.Long ? slot : static_cast<UINT32>(slot), FALSE, 16, d);
}

// Uses the whole slot with or without 'l'. Zeros fill only a width that was asked for: 0x1000
// gives "1000" with "%p" and "00001000" with "%8p".
VOID PutPointer(Output &out, VA_LIST &arguments, Directive d) {
  UINT64 slot = VA_ARG(arguments, UINT64);
  d.Plus = d.Space = d.Comma = FALSE;
  d.Zero = TRUE;
  PutNumber(out, slot, FALSE, 16, d);
}

VOID PutCharacter(Output &out, VA_LIST &arguments, Directive d) {
  CHAR16 one[2] = {static_cast<CHAR16>(VA_ARG(arguments, UINT64)), 0};
  // A precision would limit the text's length, and "%.0c" would lose its character.
  d.HasPrecision = FALSE;
  if (one[0] == 0) {
    // A NUL character still counts as one character of output.
    UINTN padding = d.Width > 1 ? d.Width - 1 : 0;
    if (!d.Left) out.Repeat(' ', padding);
    // PutText would take this NUL for the end of the text, so it is put directly.
    out.Put(0);
    if (d.Left) out.Repeat(' ', padding);
  } else {
    PutText(out, Text{reinterpret_cast<const UINT8 *>(one), TRUE}, d);
  }
}

// 's' and 'S' take a UCS-2 text, 'a' an ASCII one.
VOID PutString(Output &out, VA_LIST &arguments, const Directive &d, CHAR16 type) {
  const UINT8 *p = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(VA_ARG(arguments, UINT64)));
  // The replacement text is narrow even for 's'; Text carries its own character size, so PutText
  // handles both. Width and precision apply to it as well.
  PutText(out, p == nullptr ? Narrow("<null string>") : Text{p, type != 'a'}, d);
}

VOID PutGuid(Output &out, VA_LIST &arguments, const Directive &d) {
  const VOID *p = reinterpret_cast<const VOID *>(static_cast<UINTN>(VA_ARG(arguments, UINT64)));
  if (p == nullptr) {
    PutText(out, Narrow("<null guid>"), d);
    return;
  }
  EFI_GUID guid;
  // The copy lets the fields be read whatever the alignment of the caller's pointer.
  MemCopy(&guid, p, sizeof(guid));
  CHAR8 small[kSmallTextSize];
  // Each field is widened to UINT64 because the conversions fetch 64-bit slots; a narrower
  // argument would not match what VA_ARG reads.
  FormatWithFlags(small, sizeof(small), 0, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", UINT64{guid.Data1},
                  UINT64{guid.Data2}, UINT64{guid.Data3}, UINT64{guid.Data4[0]}, UINT64{guid.Data4[1]},
                  UINT64{guid.Data4[2]}, UINT64{guid.Data4[3]}, UINT64{guid.Data4[4]}, UINT64{guid.Data4[5]},
                  UINT64{guid.Data4[6]}, UINT64{guid.Data4[7]});
  PutText(out, Narrow(small), d);
}

VOID PutTime(Output &out, VA_LIST &arguments, const Directive &d) {
  const VOID *p = reinterpret_cast<const VOID *>(static_cast<UINTN>(VA_ARG(arguments, UINT64)));
  if (p == nullptr) {
    PutText(out, Narrow("<null time>"), d);
    return;
  }
  // Year (16-bit), month, day, hour, minute, as EFI_TIME lays them out.
  UINT8 t[6];
  // Only the first six bytes are read; seconds and later fields play no part.
  MemCopy(t, p, sizeof(t));
  CHAR8 small[kSmallTextSize];
  // The bytes E8 07 03 0F 09 05 give year 0x07E8 = 2024 and the text "03/15/2024  09:05".
  FormatWithFlags(small, sizeof(small), 0, "%02d/%02d/%04d  %02d:%02d", UINT64{t[2]}, UINT64{t[3]},
                  UINT64(t[0] | (t[1] << 8)), UINT64{t[4]}, UINT64{t[5]});
  PutText(out, Narrow(small), d);
}

// The status's name, or its low 32 bits in hex when it has none.
VOID PutStatus(Output &out, VA_LIST &arguments, const Directive &d) {
  EFI_STATUS status = VA_ARG(arguments, UINT64);
  const CHAR8 *name = StatusName(status);
  // Declared outside the if because name may point into it until PutText has run.
  CHAR8 small[kSmallTextSize];
  if (name == nullptr) {
    FormatWithFlags(small, sizeof(small), 0, "%08X", UINT64{static_cast<UINT32>(status)});
    name = small;
  }
  PutText(out, Narrow(name), d);
}

// Writes the conversion `type` of a directive; an unknown type stands for
// itself (so "%%" writes "%").
VOID PutConversion(Output &out, FormatReader &format, VA_LIST &arguments, const Directive &d, CHAR16 type) {
  switch (type) {
    case 'd': PutSigned(out, arguments, d); break;
    case 'u': PutUnsigned(out, arguments, d); break;
    case 'x':
    case 'X': PutHex(out, arguments, d, type); break;
    case 'p': PutPointer(out, arguments, d); break;
    case 'c': PutCharacter(out, arguments, d); break;
    case 's':
    case 'S':
    case 'a': PutString(out, arguments, d, type); break;
    case 'g': PutGuid(out, arguments, d); break;
    case 't': PutTime(out, arguments, d); break;
    case 'r': PutStatus(out, arguments, d); break;
    // A line break right after '%' gets the same "\r\n" treatment as one in plain text.
    case '\n':
    case '\r': PutLineBreak(out, format, type); break;
    default: out.Put(type); break;
  }
}

}  // namespace

// Size counts characters of the output, terminator included, and the result counts those written
// without it. A null Format gives an empty text.
UINTN FormatCore(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, VA_LIST Arguments) {
  if (Buffer == nullptr || Size == 0) return 0;
  Output out{static_cast<UINT8 *>(Buffer), (Flags & WideOutput) != 0, 0, Size - 1};
  if (Format == nullptr) {
    out.Terminate();
    return 0;
  }
  FormatReader format{Text{static_cast<const UINT8 *>(Format), (Flags & WideFormat) != 0}, 0};
  VA_LIST arguments;
  // Reading from a copy leaves the caller's list for the caller to end. It also gives the helpers
  // a real VA_LIST to take by reference; where that type is an array, the parameter is only a
  // pointer.
  VA_COPY(arguments, Arguments);

  // Once the buffer is full, the rest of the format and its arguments are not read.
  while (!out.Full()) {
    CHAR16 c = format.Next();
    if (c == 0) break;
    if (c == '\n' || c == '\r') {
      PutLineBreak(out, format, c);
    } else if (c != '%') {
      out.Put(c);
    } else {
      Directive d{};
      CHAR16 type = ReadDirective(format, arguments, d);
      if (type == 0) break;
      PutConversion(out, format, arguments, d, type);
    }
  }

  VA_END(arguments);
  out.Terminate();
  return out.Count;
}

UINTN FormatWide(CHAR16 *Buffer, UINTN Size, const CHAR16 *Format, ...) {
  VA_LIST arguments;
  VA_START(arguments, Format);
  // Size is in bytes here and FormatCore wants characters; an odd last byte goes unused.
  UINTN count = FormatCore(Buffer, Size / 2, WideOutput | WideFormat, Format, arguments);
  VA_END(arguments);
  return count;
}

UINTN FormatNarrow(CHAR8 *Buffer, UINTN Size, const CHAR8 *Format, ...) {
  VA_LIST arguments;
  VA_START(arguments, Format);
  UINTN count = FormatCore(Buffer, Size, 0, Format, arguments);
  VA_END(arguments);
  return count;
}

UINTN FormatWithFlags(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, ...) {
  VA_LIST arguments;
  VA_START(arguments, Format);
  // Size goes on unchanged, so it means characters even with WideOutput.
  UINTN count = FormatCore(Buffer, Size, Flags, Format, arguments);
  VA_END(arguments);
  return count;
}

// Writes at most Width characters, sign and commas included, and then the NUL, so Buffer needs
// Width + 1 places, or 38 when Width is 0. It does not pad with blanks.
UINTN ValueToWideString(CHAR16 *Buffer, UINTN Flags, INT64 Value, UINTN Width) {
  if (Buffer == nullptr) return 0;
  BOOLEAN group = (Flags & GroupThousands) != 0;
  BOOLEAN zeroFill = (Flags & ZeroFill) != 0 && !group;
  if (Width == 0) {
    Width = 37;
    // With the default width, zero fill would stretch every number to 37 characters.
    zeroFill = FALSE;
  }
  UINTN radix = (Flags & HexDigits) != 0 ? 16 : 10;

  UINTN count = 0;
  UINT64 magnitude = static_cast<UINT64>(Value);
  // Only decimal has a sign; in hex, -1 shows its 64 bits as sixteen F's.
  if (radix == 10 && Value < 0) {
    Buffer[count++] = '-';
    magnitude = 0 - magnitude;
    // Width is at least 1 here, since 0 was replaced above, so this cannot wrap round.
    --Width;
  }
  UINTN end = count + Width;  // the caller's buffer holds the original width

  CHAR16 digits[24];
  UINTN digitCount = 0;
  do {
    digits[digitCount++] = static_cast<CHAR16>(kDigits[magnitude % radix]);
    magnitude /= radix;
  } while (magnitude != 0);

  if (zeroFill) {
    // For -42 in a width of 5, the sign leaves 4 places and two zeros go in: "-0042".
    for (UINTN i = digitCount; i < Width && count < end; ++i) Buffer[count++] = '0';
  }
  // When the width is too small the leading digits are kept: 12345 in a width of 3 gives "123".
  for (UINTN remaining = digitCount; remaining > 0 && count < end; --remaining) {
    UINTN i = remaining - 1;
    Buffer[count++] = digits[i];
    if (group && i > 0 && i % 3 == 0 && count < end) Buffer[count++] = ',';
  }
  Buffer[count] = 0;
  return count;
}
