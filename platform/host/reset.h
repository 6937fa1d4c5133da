// How a reset and an image's Exit leave the code that called them.
//
// ResetSystem and Exit never return to their caller. On the host they throw
// one of these exceptions, which unwinds through the driver's frames (built
// without exceptions but with unwind tables, so nothing runs in them on the
// way) up to the host code driving the boot: Boot::RunUntilReset catches
// ResetRequest, StartImage catches ImageExit for the image it started.
// Neither derives from std::exception, so a catch of std::exception in host
// code does not swallow a reset.
#pragma once

#include <vector>

#include "uefi/system_table.h"

namespace host {

struct ResetRequest {
  EFI_RESET_TYPE type;
  EFI_STATUS status;
};

struct ImageExit {
  EFI_HANDLE image;
  EFI_STATUS status;
  UINTN dataSize;
  CHAR16 *data;  // pool memory from the exiting image, handed to StartImage's caller
};

// What the last ResetSystem asked for.
struct ResetRecord {
  EFI_RESET_TYPE type = EfiResetCold;
  EFI_STATUS status = EFI_SUCCESS;
  std::vector<UINT8> data;
};

}  // namespace host
