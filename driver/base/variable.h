// Reading a UEFI variable into a fresh pool buffer.
#pragma once

#include "driver/base/pool.h"
#include "uefi/base.h"

// Reads variable Name of VendorGuid into a new pool buffer (the caller frees
// it). Buffer is set to null and Size (when given) to 0 first. A first
// GetVariable that does not answer EFI_BUFFER_TOO_SMALL returns its status
// with no buffer; EFI_OUT_OF_RESOURCES when the buffer cannot be had.
// Otherwise returns the status of the second GetVariable: on an error the
// buffer is freed again, yet Size still receives the size it reported.
// A null Buffer gives EFI_INVALID_PARAMETER.
EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size);

// As above, into a holder that frees the buffer when it goes out of scope
// (whatever it held before is freed first).
template <typename T>
inline EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *VendorGuid, PoolBuffer<T> *Buffer,
                                    UINTN *Size) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  VOID *data = nullptr;
  EFI_STATUS status = ReadVariableAlloc(Name, VendorGuid, &data, Size);
  Buffer->Reset(static_cast<T *>(data));
  return status;
}
