// System Information pages: the fill that runs when the platform signals
// that its information services are ready, and the string locator that
// other components use to find a line.
#pragma once

#include "uefi/platform/info_string_locator_protocol.h"
#include "uefi/system_table.h"

// Notify function for the installation of SetupInfoReadyProtocol. Context is
// the address of the FormsetPrivate records.
VOID EFIAPI FillSystemInformation(EFI_EVENT Event, VOID *Context);

// The slot of InfoStringLocatorProtocol.
EFI_STATUS EFIAPI LocateInfoString(UINT32 Id, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId);
