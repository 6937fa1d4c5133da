// Bounded UCS-2 string routines. Lengths are counted in characters and never
// beyond kMaxStringLength; DestMax is the destination's capacity in
// characters, terminator included.
#pragma once

#include "uefi/base.h"

constexpr UINTN kMaxStringLength = 1000000;

// 0 for a null pointer; otherwise the characters before the NUL, at most
// kMaxStringLength.
UINTN StrLength(const CHAR16 *Text);

// TRUE when both texts hold the same characters up to their NUL (compared
// case-sensitively, within kMaxStringLength); FALSE when either is null.
BOOLEAN StrEqual(const CHAR16 *A, const CHAR16 *B);

// Copies Source and its NUL into Dest.
//   EFI_INVALID_PARAMETER  null Dest or Source, DestMax 0 or above kMaxStringLength
//   EFI_BUFFER_TOO_SMALL   Source has DestMax or more characters
//   EFI_ACCESS_DENIED      Dest (DestMax characters) and Source overlap
EFI_STATUS StrCopyBounded(CHAR16 *Dest, UINTN DestMax, const CHAR16 *Source);

// Appends Source after the text in Dest; the room is DestMax less the
// current length of Dest. Statuses as StrCopyBounded, and
// EFI_BAD_BUFFER_SIZE when Dest holds no NUL within DestMax (no room at all).
EFI_STATUS StrAppendBounded(CHAR16 *Dest, UINTN DestMax, const CHAR16 *Source);

// As StrCopyBounded from an ASCII source; each byte becomes one UCS-2
// character of the same value (bytes above 0x7F map to U+0080..U+00FF).
EFI_STATUS AsciiToUcs2Bounded(const CHAR8 *AsciiSource, CHAR16 *Dest, UINTN DestMax);
