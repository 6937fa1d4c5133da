// Switching the console's graphics mode around an application that wants
// the whole screen. Both act on the graphics output protocol of the system
// table's console-output handle and do nothing when it has none.
#pragma once

#include "uefi/base.h"

// The resolution Setup is drawn in.
constexpr UINT32 kSetupHorizontalResolution = 1024;
constexpr UINT32 kSetupVerticalResolution = 768;

// Sets the mode of the greatest horizontal resolution, among those the
// greatest vertical one; the lower mode number wins a tie. Mode 0 when no
// mode can be queried.
VOID SelectLargestGraphicsMode();

// Sets the first mode of exactly the Setup resolution; leaves the mode as it
// is when there is none.
VOID SelectSetupGraphicsMode();
