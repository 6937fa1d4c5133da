// Driver image entry point.
#pragma once

#include "uefi/system_table.h"

// Called once by the DXE dispatcher. Returns the status of the last start-up
// step that reports one.
extern "C" EFI_STATUS EFIAPI SetupDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
