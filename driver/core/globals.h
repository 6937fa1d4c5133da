// Every piece of mutable driver state lives in this one record. The entry
// point zeroes it before anything else, so each start of the image begins
// from the state a freshly loaded image has, on firmware and on the host,
// where one process runs boot after boot.
#pragma once

#include "uefi/system_table.h"

struct DriverGlobals {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
};

extern DriverGlobals gDriver;
