#include "driver/launch/firmware_file.h"

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/launch/device_path.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/loaded_image.h"

namespace {

FirmwareFilePath MakeFirmwareFilePath(const EFI_GUID *fileGuid) {
  FirmwareFilePath path;
  path.File.Header.Type = MEDIA_DEVICE_PATH;
  path.File.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  path.File.Header.Length[0] = sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH);
  path.File.Header.Length[1] = 0;
  MemCopy(&path.File.FvFileName, fileGuid, sizeof(EFI_GUID));
  path.End = kEndDevicePath;
  return path;
}

EFI_LOADED_IMAGE_PROTOCOL *LoadedImageOf(EFI_HANDLE image, EFI_STATUS *status) {
  VOID *protocol = nullptr;
  *status = gServices.BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &protocol);
  if (EFI_ERROR(*status)) return nullptr;
  if (protocol == nullptr) *status = EFI_NOT_FOUND;
  return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(protocol);
}

// The device handle of the driver's own image: the volume it came from.
EFI_HANDLE OwnVolumeHandle() {
  EFI_STATUS status;
  EFI_LOADED_IMAGE_PROTOCOL *own = LoadedImageOf(gServices.ImageHandle, &status);
  return own != nullptr ? own->DeviceHandle : nullptr;
}

// TRUE when Volume carries a firmware volume protocol whose ReadSection
// yields the file's first PE32 section; that data is released at once.
BOOLEAN VolumeHoldsFile(EFI_HANDLE volume, const EFI_GUID *fileGuid) {
  if (volume == nullptr) return FALSE;
  VOID *protocol = nullptr;
  if (EFI_ERROR(gServices.BootServices->HandleProtocol(volume, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &protocol)) ||
      protocol == nullptr) {
    return FALSE;
  }
  auto *fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(protocol);
  if (fv->ReadSection == nullptr) return FALSE;
  PoolBuffer<VOID> section;
  UINTN size = 0;
  UINT32 authentication = 0;
  EFI_STATUS status = fv->ReadSection(fv, fileGuid, EFI_SECTION_PE32, 0, section.Slot(), &size, &authentication);
  return !EFI_ERROR(status);
}

// LoadImage from a path, as the boot manager would (BootPolicy TRUE), with
// the driver as parent. An image that loads but may not start is unloaded:
// the caller gets no handle for it.
EFI_STATUS LoadFromPath(EFI_DEVICE_PATH_PROTOCOL *path, EFI_HANDLE *image) {
  *image = nullptr;
  if (path == nullptr) return EFI_NOT_FOUND;
  EFI_HANDLE loaded = nullptr;
  EFI_STATUS status = gServices.BootServices->LoadImage(TRUE, gServices.ImageHandle, path, nullptr, 0, &loaded);
  if (EFI_ERROR(status)) {
    if (loaded != nullptr) gServices.BootServices->UnloadImage(loaded);
    return status;
  }
  *image = loaded;
  return status;
}

}  // namespace

EFI_STATUS FindFileInFirmwareVolumes(const EFI_GUID *FileGuid, EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (FileGuid == nullptr || DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  *DevicePath = nullptr;
  EFI_BOOT_SERVICES *bs = gServices.BootServices;

  EFI_HANDLE ownVolume = OwnVolumeHandle();
  EFI_HANDLE chosen = nullptr;
  EFI_HANDLE *handles = nullptr;
  UINTN handleCount = 0;
  if (VolumeHoldsFile(ownVolume, FileGuid)) {
    chosen = ownVolume;
  } else {
    EFI_STATUS status =
        bs->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &handleCount, &handles);
    if (EFI_ERROR(status)) return status;
    for (UINTN i = 0; i < handleCount && chosen == nullptr; ++i) {
      if (handles[i] == ownVolume) continue;
      if (VolumeHoldsFile(handles[i], FileGuid)) chosen = handles[i];
    }
  }
  PoolBuffer<EFI_HANDLE> handleArray(handles);
  if (chosen == nullptr) return EFI_NOT_FOUND;

  VOID *protocol = nullptr;
  EFI_STATUS status = bs->HandleProtocol(chosen, &EFI_DEVICE_PATH_PROTOCOL_GUID, &protocol);
  if (EFI_ERROR(status)) return status;
  if (protocol == nullptr) return EFI_NOT_FOUND;
  auto *volumePath = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(protocol);

  PoolBuffer<FirmwareFilePath> file(static_cast<FirmwareFilePath *>(PoolAlloc(sizeof(FirmwareFilePath))));
  if (!file) return EFI_OUT_OF_RESOURCES;
  *file.Get() = MakeFirmwareFilePath(FileGuid);
  *DevicePath = JoinDevicePaths(volumePath, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(file.Get()));
  if (*DevicePath != nullptr) return EFI_SUCCESS;
  // Joining fails on an exhausted pool or on a volume path that is unsound.
  return CheckDevicePath(volumePath) ? EFI_OUT_OF_RESOURCES : EFI_INVALID_PARAMETER;
}

EFI_STATUS StartFirmwareFile(const EFI_GUID *FileGuid, const VOID *LoadOptions, UINT32 LoadOptionsSize,
                             EFI_HANDLE *Image) {
  if (FileGuid == nullptr || Image == nullptr || *Image != nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = gServices.BootServices;

  EFI_STATUS status;
  EFI_LOADED_IMAGE_PROTOCOL *own = LoadedImageOf(gServices.ImageHandle, &status);
  if (own == nullptr) return status;

  // First the driver's own volume: its device path and the file node.
  FirmwareFilePath node = MakeFirmwareFilePath(FileGuid);
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path(AppendPathNode(GetHandleDevicePath(own->DeviceHandle), &node.File.Header));
  EFI_HANDLE image = nullptr;
  status = LoadFromPath(path.Get(), &image);
  if (EFI_ERROR(status)) {
    path.Reset();
    status = FindFileInFirmwareVolumes(FileGuid, path.Slot());
    if (!EFI_ERROR(status)) status = LoadFromPath(path.Get(), &image);
  }

  PoolBuffer<VOID> options;
  if (!EFI_ERROR(status) && LoadOptions != nullptr && LoadOptionsSize != 0) {
    EFI_LOADED_IMAGE_PROTOCOL *loaded = LoadedImageOf(image, &status);
    if (loaded != nullptr) {
      options.Reset(PoolAllocCopy(LoadOptionsSize, LoadOptions));
      if (options) {
        loaded->LoadOptions = options.Get();
        loaded->LoadOptionsSize = LoadOptionsSize;
      } else {
        status = EFI_OUT_OF_RESOURCES;
      }
    }
  }
  // The application has returned by the time StartImage does, so its path
  // and its options copy are released here.
  if (!EFI_ERROR(status)) status = bs->StartImage(image, nullptr, nullptr);
  *Image = image;
  return status;
}
