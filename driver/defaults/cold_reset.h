// The end of every action that leaves Setup.
#pragma once

#include "uefi/base.h"

// ResetSystem (EfiResetCold, EFI_SUCCESS, no data). UEFI's ResetSystem does
// not return; callers still return sensibly should a firmware come back.
VOID ResetCold();
