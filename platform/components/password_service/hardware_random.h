// The processor's own random number generator (RDRAND), for platforms that
// offer no EFI_RNG_PROTOCOL.
#pragma once

#include "uefi/base.h"

namespace platform {

// Fills Size bytes of Out from RDRAND. FALSE when CPUID does not report the
// instruction or it keeps failing (Out is then wiped).
BOOLEAN ReadHardwareRandom(UINT8 *Out, UINTN Size);

}  // namespace platform
