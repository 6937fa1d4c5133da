// LaunchVolume.efi: a boot-service driver that installs a firmware volume of
// its own on real firmware. The volume lives in the image's memory: its
// files are the PE32+ applications built with it (kLaunchVolumeFiles), each
// with one PE32 section. It sits on a new handle with a device path of one
// firmware volume node, so the firmware's LoadImage reaches a file through
// that node and a firmware file node, as for any volume. The protocol
// itself is the shared in-memory volume (memory_volume.h).
#include "firmware/launch_volume/launch_volume.h"

#include "uefi/protocol/device_path.h"
#include "uefi/system_table.h"

namespace {

constexpr EFI_GUID kLaunchVolumeGuid = {0x6b0f2d83, 0x41c7, 0x4e5a, {0x9b, 0x3e, 0x27, 0xd1, 0x80, 0x4c, 0x5f, 0x66}};

#pragma pack(push, 1)
struct VolumeDevicePath {
  MEDIA_FW_VOL_DEVICE_PATH Volume;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

struct LaunchVolume {
  platform::MemoryVolume Volume;
  VolumeDevicePath Path;
};

}  // namespace

extern "C" EFI_STATUS EFIAPI LaunchVolumeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  VOID *memory = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, sizeof(LaunchVolume), &memory);
  if (EFI_ERROR(status)) return status;
  auto *volume = static_cast<LaunchVolume *>(memory);
  platform::InitMemoryVolume(&volume->Volume, bs, kLaunchVolumeFiles, kLaunchVolumeFileCount, 0);
  volume->Path.Volume.Header = {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}};
  volume->Path.Volume.FvName = kLaunchVolumeGuid;
  volume->Path.End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
  EFI_HANDLE handle = nullptr;
  status =
      bs->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &volume->Path,
                                            &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume->Volume.Protocol, nullptr);
  if (EFI_ERROR(status)) bs->FreePool(volume);
  return status;
}
