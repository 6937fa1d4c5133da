// The platform's SMBIOS strings that come from the machine-unique data: at
// each boot the platform takes the product name, serial number, SKU number
// and family of the system (type 1) and the board's serial number, the
// system board CT number (type 2), from VO_MUD, so that what a technician
// stored in Setup is what the next boot reports.
#pragma once

#include <vector>

#include "platform/host/profile/profile.h"
#include "uefi/system_table.h"

namespace host {

// Records with the type 1 and type 2 strings replaced by the fields of the
// stored VO_MUD (390 bytes under the factory GUID); the records as given when
// it cannot be read. An empty field leaves its string unset (number 0);
// characters outside printable ASCII become '?'.
std::vector<SmbiosRecord> WithMachineData(std::vector<SmbiosRecord> records, EFI_RUNTIME_SERVICES *runtime);

}  // namespace host
