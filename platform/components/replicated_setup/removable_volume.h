// The removable volume a backup goes to: a file system on a medium that can
// be taken out (a USB stick), found through EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.
#pragma once

#include "uefi/protocol/simple_file_system.h"
#include "uefi/system_table.h"

namespace platform {

// The first handle with a simple file system whose block device says its
// medium is removable and present, or whose device path passes a USB node.
// EFI_NOT_FOUND when there is none.
EFI_STATUS FindRemovableVolume(EFI_BOOT_SERVICES *BootServices, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL **Volume);

// Reads the file Name of the volume's root into a new pool buffer (the
// caller frees it). EFI_NOT_FOUND when there is no such file,
// EFI_BAD_BUFFER_SIZE when it is larger than MaxSize, else the volume's
// failure.
EFI_STATUS ReadVolumeFile(EFI_BOOT_SERVICES *BootServices, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume, const CHAR16 *Name,
                          UINTN MaxSize, UINT8 **Data, UINTN *Size);

// Writes Size bytes as the file Name of the volume's root, replacing one
// that is there. The volume's failure (EFI_WRITE_PROTECTED for a locked
// stick, EFI_VOLUME_FULL, ...) is returned.
EFI_STATUS WriteVolumeFile(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume, const CHAR16 *Name, const UINT8 *Data, UINTN Size);

}  // namespace platform
