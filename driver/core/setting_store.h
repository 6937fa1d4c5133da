// Storing a setting variable the way configuration access stores it.
#pragma once

#include "uefi/base.h"

// Stores Size bytes of Data as variable Name of Guid: "FactoryConfig" and
// "BuildId" go to the SMM side (after FactoryConfig the browser's copy of
// TpmOptions is given the stored bytes again), every other name is written
// with SetVariable and Attributes. Data must hold a zero character beyond
// Size, so that the factory texts end inside it. Returns the store's status.
EFI_STATUS StoreSettingVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, UINT8 *Data);
