// A read-only EFI_FIRMWARE_VOLUME2_PROTOCOL over files held in memory. Every
// file is an application whose one section is a PE32 section; ReadFile and
// ReadSection hand out a copy of its bytes (in a new pool buffer when the
// caller passes none). GetNextFile's key is the index of the next file.
// Writes and attribute changes are refused.
#pragma once

#include "uefi/protocol/firmware_volume2.h"
#include "uefi/system_table.h"

namespace platform {

struct MemoryVolumeFile {
  EFI_GUID Name;
  const UINT8 *Pe32;  // the file's PE32 section: the image bytes
  UINTN Size;
};

struct MemoryVolume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol;  // first: This points here
  EFI_BOOT_SERVICES *BootServices;         // pool of the copies handed out
  const MemoryVolumeFile *Files;           // owned by the caller; outlives the volume
  UINTN FileCount;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;  // what ReadFile and GetNextFile report for a file
  UINTN ReadSectionCalls;                 // ReadSection calls, whatever they asked for
};

// Sets up Volume (its protocol functions, a key of sizeof(UINTN), no parent
// handle) over Files. Installing the protocol is the caller's.
VOID InitMemoryVolume(MemoryVolume *Volume, EFI_BOOT_SERVICES *BootServices, const MemoryVolumeFile *Files,
                      UINTN FileCount, EFI_FV_FILE_ATTRIBUTES FileAttributes);

}  // namespace platform
