// The firmware files of the applications the Setup driver starts from the
// Main menu ("System Diagnostics", "Local Media BIOS Update"). The driver
// finds them by these file GUIDs in the firmware volumes; the platform
// places its applications under them (the host profile's firmware files,
// LaunchVolume.efi on real firmware).
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kSystemDiagnosticsFileGuid = {
    0xaf8898c9, 0x9b92, 0x4556, {0x83, 0x18, 0xe4, 0x25, 0xc9, 0xde, 0x0a, 0x65}};
constexpr EFI_GUID kLocalMediaUpdateFileGuid = {
    0xb1dac9bd, 0x132e, 0x4f9f, {0xb2, 0xca, 0x14, 0xfd, 0xc6, 0x5b, 0xd6, 0x61}};
