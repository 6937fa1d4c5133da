/*
 * Measures, compares, copies and appends NUL-terminated texts without scanning past a limit. The
 * writing routines check in one order: parameters, lengths, overlap. They write only after that,
 * so a refused call leaves Dest as it was.
 */
#include "driver/base/bounded_string.h"

namespace {

// Characters before the NUL, counting no further than limit.
UINTN LengthUpTo(const CHAR16 *text, UINTN limit) {
  UINTN n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

UINTN AsciiLengthUpTo(const CHAR8 *text, UINTN limit) {
  UINTN n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// The ranges are half-open, so buffers that merely touch do not overlap: 10 bytes at 100 and 4 at
// 110 fail on 110 < 110.
BOOLEAN Overlaps(const VOID *a, UINTN aBytes, const VOID *b, UINTN bBytes) {
  UINTN a0 = reinterpret_cast<UINTN>(a);
  UINTN b0 = reinterpret_cast<UINTN>(b);
  return a0 < b0 + bBytes && b0 < a0 + aBytes;
}

BOOLEAN ValidDestination(const VOID *dest, UINTN destMax) {
  return dest != nullptr && destMax != 0 && destMax <= kMaxStringLength;
}

}  // namespace

UINTN StrLength(const CHAR16 *Text) {
  if (Text == nullptr) return 0;
  return LengthUpTo(Text, kMaxStringLength);
}

BOOLEAN StrEqual(const CHAR16 *A, const CHAR16 *B) {
  if (A == nullptr || B == nullptr) return FALSE;
  // The bound is inclusive so that texts of exactly kMaxStringLength characters still reach their
  // NUL.
  for (UINTN i = 0; i <= kMaxStringLength; ++i) {
    if (A[i] != B[i]) return FALSE;
    if (A[i] == 0) return TRUE;
  }
  return FALSE;
}

EFI_STATUS StrCopyBounded(CHAR16 *Dest, UINTN DestMax, const CHAR16 *Source) {
  if (!ValidDestination(Dest, DestMax) || Source == nullptr) return EFI_INVALID_PARAMETER;
  UINTN length = LengthUpTo(Source, DestMax);
  // One place must be left for the NUL: with DestMax 4, "abc" fits and "abcd" is refused.
  if (length >= DestMax) return EFI_BUFFER_TOO_SMALL;
  if (Overlaps(Dest, DestMax * sizeof(CHAR16), Source, (length + 1) * sizeof(CHAR16))) return EFI_ACCESS_DENIED;
  for (UINTN i = 0; i < length; ++i) Dest[i] = Source[i];
  Dest[length] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS StrAppendBounded(CHAR16 *Dest, UINTN DestMax, const CHAR16 *Source) {
  if (!ValidDestination(Dest, DestMax) || Source == nullptr) return EFI_INVALID_PARAMETER;
  UINTN used = LengthUpTo(Dest, DestMax);
  if (used == DestMax) return EFI_BAD_BUFFER_SIZE;
  // The room includes the NUL: DestMax 8 with 5 characters used leaves 3, enough for 2 more.
  UINTN room = DestMax - used;
  UINTN length = LengthUpTo(Source, room);
  if (length >= room) return EFI_BUFFER_TOO_SMALL;
  if (Overlaps(Dest, DestMax * sizeof(CHAR16), Source, (length + 1) * sizeof(CHAR16))) return EFI_ACCESS_DENIED;
  for (UINTN i = 0; i < length; ++i) Dest[used + i] = Source[i];
  Dest[used + length] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS AsciiToUcs2Bounded(const CHAR8 *AsciiSource, CHAR16 *Dest, UINTN DestMax) {
  if (!ValidDestination(Dest, DestMax) || AsciiSource == nullptr) return EFI_INVALID_PARAMETER;
  UINTN length = AsciiLengthUpTo(AsciiSource, DestMax);
  if (length >= DestMax) return EFI_BUFFER_TOO_SMALL;
  if (Overlaps(Dest, DestMax * sizeof(CHAR16), AsciiSource, length + 1)) return EFI_ACCESS_DENIED;
  // Without the step through UINT8, a signed CHAR8 of 0xE9 would become 0xFFE9.
  for (UINTN i = 0; i < length; ++i) Dest[i] = static_cast<UINT8>(AsciiSource[i]);
  Dest[length] = 0;
  return EFI_SUCCESS;
}
