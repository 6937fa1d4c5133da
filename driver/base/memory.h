// Memory primitives of the driver. Callers treat a length of 0 or two
// identical pointers as equal without calling MemCompare.
#pragma once

#include "uefi/base.h"

// Fills Length bytes with zero; returns Buffer.
VOID *MemZero(VOID *Buffer, UINTN Length);

// Fills Length bytes with Value; returns Buffer.
VOID *MemFill(VOID *Buffer, UINTN Length, UINT8 Value);

// Copies Length bytes, safe for overlapping ranges; returns Destination.
VOID *MemCopy(VOID *Destination, const VOID *Source, UINTN Length);

// For Length >= 1: the difference of the first unequal pair of bytes taken as
// unsigned values, 0 when equal.
INTN MemCompare(const VOID *A, const VOID *B, UINTN Length);

// Clears a secret over its whole length in a way the compiler cannot drop.
VOID MemWipe(VOID *Buffer, UINTN Length);
