// Memory helpers of the platform components. They live apart from the
// driver's own (namespace platform) because both link into one host process.
#pragma once

#include "uefi/system_table.h"

namespace platform {

VOID ZeroBytes(VOID *Buffer, UINTN Length);
VOID CopyBytes(VOID *Destination, const VOID *Source, UINTN Length);

// Zeroed pool memory of Size bytes (EfiBootServicesData), or null.
VOID *AllocateZeroed(EFI_BOOT_SERVICES *BootServices, UINTN Size);

// Frees Buffer when it is not null.
VOID FreeIfSet(EFI_BOOT_SERVICES *BootServices, VOID *Buffer);

}  // namespace platform
