// The platform's own non-volatile variables: what it keeps across resets
// on Setup's behalf, beside Setup's varstores (which the firmware may reset
// or, for the flag variables, the Setup driver rewrites at every start).
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr EFI_GUID kPlatformStateGuid = {0x3c5e9a47, 0x1d2b, 0x4f80, {0x9e, 0x6a, 0x52, 0x0c, 0xd3, 0x7b, 0x41, 0xe9}};

// Boot-services access only: no operating system needs them.
constexpr UINT32 kPlatformStateAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Setup's own variables that the platform reads.
constexpr EFI_GUID kSetupVariableGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

}  // namespace platform
