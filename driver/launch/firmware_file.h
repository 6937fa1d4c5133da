// Finding, loading and starting application files of the firmware volumes.
#pragma once

#include "uefi/protocol/device_path.h"

#pragma pack(push, 1)
// A firmware file node followed by the end node: the part of a path that
// names a file inside a volume.
struct FirmwareFilePath {
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH File;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(FirmwareFilePath) == 24);

// Looks for the file FileGuid: first in the volume this driver was loaded
// from, then in every other volume in the order LocateHandleBuffer lists
// them; a volume holds the file when ReadSection yields its first PE32
// section. On EFI_SUCCESS *DevicePath is a new pool path (the caller frees
// it): the volume's device path followed by the file node.
//   EFI_NOT_FOUND          no volume holds the file
//   EFI_OUT_OF_RESOURCES   the path cannot be allocated
//   EFI_INVALID_PARAMETER  a null argument, or the chosen volume's device
//                          path is unsound (it cannot be extended)
//   other                  the failure of the volume listing or of the
//                          device-path lookup on the chosen volume
// *DevicePath is null whenever the result is not EFI_SUCCESS.
EFI_STATUS FindFileInFirmwareVolumes(const EFI_GUID *FileGuid, EFI_DEVICE_PATH_PROTOCOL **DevicePath);

// Loads the application file FileGuid (from the driver's own volume, else
// from wherever FindFileInFirmwareVolumes finds it), gives it a pool copy of
// LoadOptions when LoadOptions is given and LoadOptionsSize is not 0, starts
// it and returns StartImage's status once it has returned. *Image must be
// null on entry; past the argument check it receives the handle obtained
// (null when loading failed). When the new image's loaded image protocol
// cannot be had or the options cannot be copied, the image stays loaded and
// is not started; the result is that failure (EFI_OUT_OF_RESOURCES for the
// copy). EFI_INVALID_PARAMETER for a null FileGuid or Image, or a non-null
// *Image.
EFI_STATUS StartFirmwareFile(const EFI_GUID *FileGuid, const VOID *LoadOptions, UINT32 LoadOptionsSize,
                             EFI_HANDLE *Image);
