// InfoStringServiceProtocol stand-in: writes the value of a System
// Information line. The line is found through the Setup driver's
// InfoStringLocatorProtocol (located at each call, so the service may be
// installed before the driver starts) and its string is set, through the
// HII string protocol, in every language of the package list that carries
// it.
#pragma once

#include "uefi/platform/info_string_service_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Installs the service on a new handle. EFI_OUT_OF_RESOURCES when its record
// cannot be allocated, else the status of the installation.
//
// SetInfoString answers:
//   EFI_INVALID_PARAMETER  a null String
//   EFI_NOT_STARTED        the service was not installed
//   EFI_NOT_FOUND          no locator or HII string protocol, or no line for Id
//   other errors           of GetLanguages, GetString or SetString
// It sets every language except the "x-UEFI" keyword languages; when any
// language cannot be set, those already set get their old text back, so a
// failure leaves the line as it was. It keeps no reference to String.
EFI_STATUS InstallInfoStringService(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
