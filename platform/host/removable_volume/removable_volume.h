// A removable volume on the host: a USB stick whose files are those of a
// host folder. Each boot installs, on a new handle, a device path (a PCI
// node, a USB node and the end), an EFI_BLOCK_IO_PROTOCOL whose medium is
// removable and present (its block functions answer EFI_UNSUPPORTED) and an
// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL over the folder.
//
// The file system holds the folder's plain files, no subfolders. Names
// match without regard to case, as on FAT. A file's bytes are read when it
// is opened and written back on Flush and Close. GetInfo and SetInfo answer
// EFI_UNSUPPORTED.
//
//   host::AddRemovableVolume(machine, "/tmp/stick");   // setup-sim --usb DIR
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/boot.h"
#include "platform/host/machine.h"

namespace host {

struct RemovableVolumeOptions {
  bool writeProtected = false;  // opening for writing: EFI_WRITE_PROTECTED
  uint64_t capacity = 0;        // bytes a file may hold (EFI_VOLUME_FULL past it); 0: no limit
};

// Adds the set-up step "usb" that installs the volume over Folder at every
// boot. The folder must exist when a boot starts; a missing one gives no
// volume that boot.
void AddRemovableVolume(Machine &machine, std::string folder, RemovableVolumeOptions options = {});

// Installs the volume for this boot only; the handle, or null when Folder is
// no folder.
EFI_HANDLE InstallRemovableVolume(Boot &boot, const std::string &folder, RemovableVolumeOptions options = {});

}  // namespace host
