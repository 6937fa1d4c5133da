// The machine-unique data saved in Setup, brought into the firmware's SMBIOS
// table at start: the product name, serial number, SKU number and family of
// the system (type 1) and the board's serial number, which carries the
// system board CT number (type 2), are taken from VO_MUD, so that what a
// technician stored is what this boot reports (and what the System
// Information pages show).
#pragma once

#include "uefi/system_table.h"

namespace platform {

// Sets each of those strings of the first record of its type to the stored
// field, through EFI_SMBIOS_PROTOCOL: UpdateString where the record carries
// the string, else the record is added again with the string appended (or,
// for a field left empty, with no string: number 0), under its handle.
// Fields are UCS-2; characters outside printable ASCII become '?'. A record
// shorter than the field's offset is left alone.
// EFI_NOT_FOUND without the SMBIOS protocol or without a readable VO_MUD of
// 390 bytes (nothing changes); otherwise the first failure of an update, the
// others still tried.
EFI_STATUS UpdateSmbiosFromMachineData(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace platform
