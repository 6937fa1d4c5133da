// Little-endian bytes of HII packages built by the firmware probes into a
// buffer the caller sized: the integers, a GUID, and the length and type
// written into a package header once its end is known.
#pragma once

#include "uefi/base.h"

struct PackageBytes {
  UINT8 *b;
  UINTN n;
  void U8(UINT8 v) { b[n++] = v; }
  void U16(UINT16 v) {
    U8(static_cast<UINT8>(v));
    U8(static_cast<UINT8>(v >> 8));
  }
  void U32(UINT32 v) {
    U16(static_cast<UINT16>(v));
    U16(static_cast<UINT16>(v >> 16));
  }
  void Guid(const EFI_GUID &g) {
    const UINT8 *s = reinterpret_cast<const UINT8 *>(&g);
    for (int i = 0; i < 16; ++i) U8(s[i]);
  }
  // The 24-bit length (from `at` to here) and the type of the package
  // header at `at`.
  void PatchLength(UINTN at, UINT8 type) {
    UINT32 len = static_cast<UINT32>(n - at);
    b[at] = static_cast<UINT8>(len);
    b[at + 1] = static_cast<UINT8>(len >> 8);
    b[at + 2] = static_cast<UINT8>(len >> 16);
    b[at + 3] = type;
  }
};
