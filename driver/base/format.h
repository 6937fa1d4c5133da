// Bounded formatted output. One engine, FormatCore, writes UCS-2 or ASCII text
// from a UCS-2 or ASCII format; it never writes past the buffer it is given,
// always terminates what it wrote, and prints placeholder texts for NULL
// string, GUID and time arguments instead of failing.
//
// Every variable argument occupies one 64-bit slot. Without the L or l mark
// the integer directives use the low 32 bits of the slot (signed for d,
// unsigned for u, x, X); c uses the low 16 bits; s, S, a, g and t take
// pointers; r takes a full EFI_STATUS.
//
// Directives: %[flags][width][.precision][L|l]type
//   flags  "-" left-justify, "+" / " " sign prefix for non-negative decimals,
//          "," group decimal digits by three, "0" zero fill (before the ".")
//   width, precision: decimal digits or "*" (taken from the next slot)
//   types  d u x X p c s S a g t r; "\n" and "\r" as in plain text; any
//          other character (a second "%" included) prints itself.
// Plain "\n" is written as "\r\n" (a "\r" right after it is consumed); "\r\n"
// stays "\r\n" and a lone "\r" stays "\r".
#pragma once

#include "driver/base/var_args.h"
#include "uefi/base.h"

// Engine flags chosen by the entry points.
enum FormatEngineFlags : UINTN {
  WideOutput = 0x40,   // output characters are 2 bytes (else 1)
  WideFormat = 0x100,  // format characters are 2 bytes (else 1)
};

// Flags of ValueToWideString.
enum ValueToStringFlags : UINTN {
  GroupThousands = 0x08,  // "," between groups of three decimal digits
  ZeroFill = 0x20,        // fill with "0" up to the width
  HexDigits = 0x80,       // radix 16 instead of 10
};

// The engine. Size is the capacity in characters, terminator included; one
// character is always kept for the terminator. Size 0 or a NULL Buffer
// writes nothing and returns 0. Returns the characters written, terminator
// not counted; text that does not fit is cut.
UINTN FormatCore(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, VA_LIST Arguments);

// Wide format into a UCS-2 buffer of Size bytes (capacity Size / 2 characters).
UINTN FormatWide(CHAR16 *Buffer, UINTN Size, const CHAR16 *Format, ...);

// Narrow format into an ASCII buffer of Size bytes.
UINTN FormatNarrow(CHAR8 *Buffer, UINTN Size, const CHAR8 *Format, ...);

// Any combination of engine flags; Size in characters.
UINTN FormatWithFlags(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, ...);

// Writes Value as text into Buffer, which the caller sizes for Width
// characters plus the terminator (Width 0 means 37 and no zero fill). A
// negative decimal value gets "-" and the width shrinks by one. The text
// never exceeds Width characters: a value with more digits is cut after its
// leading digits. Returns the characters written, terminator not counted.
UINTN ValueToWideString(CHAR16 *Buffer, UINTN Flags, INT64 Value, UINTN Width);
