#include "driver/defaults/cold_reset.h"

#include "driver/base/services.h"

VOID ResetCold() { gServices.RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr); }
