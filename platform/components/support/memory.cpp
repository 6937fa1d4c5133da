/*
 * Fills, copies and allocates memory with plain byte loops and the boot services' pool.
 */
#include "platform/components/support/memory.h"

namespace platform {

VOID ZeroBytes(VOID *Buffer, UINTN Length) {
  UINT8 *p = static_cast<UINT8 *>(Buffer);
  while (Length--) *p++ = 0;
}

VOID CopyBytes(VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8 *d = static_cast<UINT8 *>(Destination);
  const UINT8 *s = static_cast<const UINT8 *>(Source);
  // Overlapping ranges survive because the direction follows the addresses: moving 4 bytes from
  // offset 0 to offset 1 writes offset 4 first, so no source byte is overwritten before it is
  // read.
  if (d < s) {
    while (Length--) *d++ = *s++;
  } else {
    while (Length--) d[Length] = s[Length];
  }
}

VOID *AllocateZeroed(EFI_BOOT_SERVICES *BootServices, UINTN Size) {
  VOID *buffer = nullptr;
  if (EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, Size, &buffer)) || buffer == nullptr) {
    return nullptr;
  }
  ZeroBytes(buffer, Size);
  return buffer;
}

VOID FreeIfSet(EFI_BOOT_SERVICES *BootServices, VOID *Buffer) {
  if (Buffer != nullptr) BootServices->FreePool(Buffer);
}

}  // namespace platform
