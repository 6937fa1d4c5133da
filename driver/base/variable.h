// Reading a UEFI variable into a fresh pool buffer.
#pragma once

#include "uefi/base.h"

// Reads variable Name of VendorGuid into a new pool buffer (the caller frees
// it). Buffer is set to null and Size (when given) to 0 first. A first
// GetVariable that does not answer EFI_BUFFER_TOO_SMALL returns its status
// with no buffer; EFI_OUT_OF_RESOURCES when the buffer cannot be had.
// Otherwise returns the status of the second GetVariable: on an error the
// buffer is freed again, yet Size still receives the size it reported.
// A null Buffer gives EFI_INVALID_PARAMETER.
EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size);
