// FormsetHandleProtocol: produced by the Setup driver so that other platform
// components (a front page, a launcher) can find the HII handle of a formset.
#pragma once

#include "uefi/hii/package.h"

constexpr EFI_GUID kFormsetHandleProtocolGuid = {
    0x456d3ac5, 0xcaf0, 0x4e4a, {0xa0, 0x6c, 0x9e, 0xbe, 0x60, 0xd3, 0xc5, 0xf1}};

struct FormsetHandleProtocol {
  // Returns the HII handle of the package list registered for FormsetGuid,
  // or null when no formset of the driver has that GUID. FormsetGuid must
  // not be null.
  EFI_HII_HANDLE(EFIAPI *GetFormsetHiiHandle)(const EFI_GUID *FormsetGuid);
};
static_assert(sizeof(FormsetHandleProtocol) == 8);
