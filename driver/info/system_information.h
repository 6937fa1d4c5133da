// System Information pages: the fill that runs when the platform signals
// that its information services are ready, and the string locator that
// other components use to find a line.
#pragma once

#include "driver/info/info_string_map.h"
#include "uefi/platform/info_string_locator_protocol.h"
#include "uefi/system_table.h"

// Notify function for the installation of SetupInfoReadyProtocol. Context is
// the address of the FormsetPrivate records (not otherwise used). Without
// the SMBIOS protocol or InfoStringServiceProtocol it fills nothing. Closes
// Event before it returns, so it runs at most once.
VOID EFIAPI FillSystemInformation(EFI_EVENT Event, VOID *Context);
