// Boot-services pool helpers. Every buffer is EfiBootServicesData; whoever
// receives a buffer from these helpers owns it and releases it with PoolFree
// (directly or through PoolFreeAndClear or a PoolBuffer holder).
#pragma once

#include "uefi/base.h"

// AllocatePool of Size bytes; null on any failure.
VOID *PoolAlloc(UINTN Size);

// As PoolAlloc, the bytes zeroed.
VOID *PoolAllocZero(UINTN Size);

// As PoolAlloc, then copies Size bytes from Source (when Size is not 0 and the
// new buffer is not Source). A null Source with a non-zero Size gives null.
VOID *PoolAllocCopy(UINTN Size, const VOID *Source);

// FreePool; a null Buffer is ignored.
VOID PoolFree(VOID *Buffer);

// When Slot and the pointer in it are both non-null: frees the buffer and
// sets the pointer to null. Otherwise does nothing.
template <typename T>
inline VOID PoolFreeAndClear(T **Slot) {
  if (Slot == nullptr || *Slot == nullptr) return;
  PoolFree(const_cast<VOID *>(static_cast<const VOID *>(*Slot)));
  *Slot = nullptr;
}

// Stores a zeroed buffer of Size bytes into the empty Slot.
//   EFI_INVALID_PARAMETER  null Slot, the pointer in Slot already set, Size 0
//   EFI_OUT_OF_RESOURCES   the pool is exhausted (Slot stays null)
template <typename T>
inline EFI_STATUS PoolAllocZeroInto(T **Slot, UINTN Size) {
  if (Slot == nullptr || *Slot != nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  *Slot = static_cast<T *>(PoolAllocZero(Size));
  return *Slot == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// Holds one pool buffer and frees it when it goes out of scope, unless the
// buffer was handed on with Release().
template <typename T>
class PoolBuffer {
 public:
  PoolBuffer() = default;
  explicit PoolBuffer(T *buffer) : buffer_(buffer) {}
  PoolBuffer(const PoolBuffer &) = delete;
  PoolBuffer &operator=(const PoolBuffer &) = delete;
  ~PoolBuffer() { PoolFreeAndClear(&buffer_); }

  T *Get() const { return buffer_; }
  T **Slot() { return &buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }
  // Gives the buffer to the caller, who frees it from now on.
  T *Release() {
    T *buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
  }
  // Frees the current buffer and holds another one.
  VOID Reset(T *buffer = nullptr) {
    PoolFreeAndClear(&buffer_);
    buffer_ = buffer;
  }

 private:
  T *buffer_ = nullptr;
};
