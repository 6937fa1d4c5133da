// The configuration header of a varstore as the HII configuration protocols
// write it: GUID=<32 digits>&NAME=<4 digits a character>&PATH=<2 digits a
// byte>, the GUID and the device path byte by byte as they lie in memory, in
// lower-case hex. The form browser stand-in on the host, the platform's
// submit hook, the firmware probes and the tests all build it here.
#pragma once

#include "uefi/base.h"

namespace platform {

// Characters of the header (no terminator) for a name of NameLength
// characters and a device path of PathLength bytes.
UINTN ConfigHeaderLength(UINTN NameLength, UINTN PathLength);

// Writes the header at Out, which has room for ConfigHeaderLength
// characters; no terminator. Returns the position just past it.
CHAR16 *WriteConfigHeader(CHAR16 *Out, const EFI_GUID &Guid, const CHAR16 *Name, UINTN NameLength, const UINT8 *Path,
                          UINTN PathLength);

}  // namespace platform
