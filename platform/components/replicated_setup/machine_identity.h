// The model this machine is, as its SMBIOS system record (type 1) names it.
#pragma once

#include "platform/components/replicated_setup/backup_file.h"
#include "uefi/system_table.h"

namespace platform {

// Fills Identity (zeroed first) with the manufacturer and product name of
// the first SMBIOS type 1 record. Without EFI_SMBIOS_PROTOCOL or such a
// record both stay empty: a machine that cannot name itself still has one
// identity, the empty one.
VOID ReadMachineIdentity(EFI_BOOT_SERVICES *BootServices, MachineIdentity *Identity);

}  // namespace platform
