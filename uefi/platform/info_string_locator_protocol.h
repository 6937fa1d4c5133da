// InfoStringLocatorProtocol: produced by the Setup driver. Tells where the
// string of one System Information line lives (package list and string id),
// so platform components can write the value of that line.
#pragma once

#include "uefi/hii/package.h"

constexpr EFI_GUID kInfoStringLocatorProtocolGuid = {
    0xbd5c43f3, 0x7beb, 0x4764, {0x85, 0x5c, 0x22, 0xa1, 0xd7, 0x93, 0xad, 0xec}};

struct InfoStringLocatorProtocol {
  // Id: information id. HiiHandle and StringId must not be null.
  // EFI_INVALID_PARAMETER for a null pointer or an id above 114, EFI_NOT_FOUND
  // for an id without a line or without a registered package list.
  EFI_STATUS(EFIAPI *LocateInfoString)(UINT32 Id, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId);
};
static_assert(sizeof(InfoStringLocatorProtocol) == 8);
