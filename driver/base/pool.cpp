#include "driver/base/pool.h"

#include "driver/base/memory.h"
#include "driver/base/services.h"

VOID *PoolAlloc(UINTN Size) {
  VOID *buffer = nullptr;
  EFI_STATUS status = gServices.BootServices->AllocatePool(EfiBootServicesData, Size, &buffer);
  return EFI_ERROR(status) ? nullptr : buffer;
}

VOID *PoolAllocZero(UINTN Size) {
  VOID *buffer = PoolAlloc(Size);
  if (buffer != nullptr) MemZero(buffer, Size);
  return buffer;
}

VOID *PoolAllocCopy(UINTN Size, const VOID *Source) {
  if (Source == nullptr && Size != 0) return nullptr;
  VOID *buffer = PoolAlloc(Size);
  if (buffer != nullptr && Size != 0 && buffer != Source) MemCopy(buffer, Source, Size);
  return buffer;
}

VOID PoolFree(VOID *Buffer) {
  if (Buffer != nullptr) gServices.BootServices->FreePool(Buffer);
}
