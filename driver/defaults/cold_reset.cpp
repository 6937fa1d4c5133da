/*
 * Restarts the machine through gDriver.RuntimeServices, which must be set beforehand.
 */
#include "driver/defaults/cold_reset.h"

#include "driver/core/globals.h"

VOID ResetCold() { gDriver.RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr); }
