// Stored values of IFR questions.
#pragma once

#include "uefi/base.h"

namespace platform {

// Byte width of a stored value of EFI_IFR_TYPE Type (numbers, boolean, time,
// date); 0 for types that carry no storable value here.
UINTN IfrValueWidth(UINT8 Type);

}  // namespace platform
