// Bounded UCS-2 text helpers of the platform components.
#pragma once

#include "uefi/base.h"

namespace platform {

// Characters of Text before its terminator.
UINTN TextLength(const CHAR16 *Text);

// Copies at most Max characters of Source (null: none) into Dest, which has
// room for Max + 1, and terminates it. TRUE when Source was cut.
BOOLEAN CopyTextCut(CHAR16 *Dest, UINTN Max, const CHAR16 *Source);

}  // namespace platform
