/*
 * Fills, copies, compares and clears memory with plain byte loops, which need no alignment.
 */
#include "driver/base/memory.h"

VOID *MemZero(VOID *Buffer, UINTN Length) { return MemFill(Buffer, Length, 0); }

VOID *MemFill(VOID *Buffer, UINTN Length, UINT8 Value) {
  UINT8 *p = static_cast<UINT8 *>(Buffer);
  for (UINTN i = 0; i < Length; ++i) p[i] = Value;
  return Buffer;
}

VOID *MemCopy(VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8 *d = static_cast<UINT8 *>(Destination);
  const UINT8 *s = static_cast<const UINT8 *>(Source);
  if (d == s || Length == 0) return Destination;
  // The copy direction keeps overlapping source bytes from being overwritten before they are read:
  // forwards when the destination lies lower, backwards when it lies higher.
  if (d < s) {
    for (UINTN i = 0; i < Length; ++i) d[i] = s[i];
  } else {
    for (UINTN i = Length; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return Destination;
}

INTN MemCompare(const VOID *A, const VOID *B, UINTN Length) {
  const UINT8 *a = static_cast<const UINT8 *>(A);
  const UINT8 *b = static_cast<const UINT8 *>(B);
  for (UINTN i = 0; i < Length; ++i) {
    if (a[i] != b[i]) return static_cast<INTN>(a[i]) - static_cast<INTN>(b[i]);
  }
  return 0;
}

VOID MemWipe(VOID *Buffer, UINTN Length) {
  // Volatile writes must be carried out even if the buffer is never read again.
  volatile UINT8 *p = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN i = 0; i < Length; ++i) p[i] = 0;
}
