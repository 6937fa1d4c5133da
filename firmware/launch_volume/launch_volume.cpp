// LaunchVolume.efi: a boot-service driver that installs a firmware volume of
// its own on real firmware. The volume lives in the image's memory: its
// files are the PE32+ applications built with it (kLaunchVolumeFiles), each
// with one PE32 section. It sits on a new handle with a device path of one
// firmware volume node, so the firmware's LoadImage reaches a file through
// that node and a firmware file node, as for any volume.
#include "firmware/launch_volume/launch_volume.h"

#include "uefi/protocol/device_path.h"
#include "uefi/protocol/firmware_volume2.h"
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
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol;  // first: This points here
  VolumeDevicePath Path;
  EFI_BOOT_SERVICES *BootServices;
};
static_assert(offsetof(LaunchVolume, Protocol) == 0);

LaunchVolume *From(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  return reinterpret_cast<LaunchVolume *>(const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(This));
}

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  const UINT8 *x = reinterpret_cast<const UINT8 *>(&a);
  const UINT8 *y = reinterpret_cast<const UINT8 *>(&b);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

const LaunchVolumeFile *FindFile(const EFI_GUID *name) {
  for (UINTN i = 0; i < kLaunchVolumeFileCount; ++i) {
    if (SameGuid(kLaunchVolumeFiles[i].Name, *name)) return &kLaunchVolumeFiles[i];
  }
  return nullptr;
}

void Copy(UINT8 *to, const UINT8 *from, UINTN size) {
  for (UINTN i = 0; i < size; ++i) to[i] = from[i];
}

// Into a new pool buffer when *Buffer is null, else into *BufferSize bytes
// of the caller's (EFI_WARN_BUFFER_TOO_SMALL when cut short).
EFI_STATUS HandOut(EFI_BOOT_SERVICES *bs, const LaunchVolumeFile &file, VOID **Buffer, UINTN *BufferSize) {
  if (*Buffer == nullptr) {
    EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, file.Size, Buffer);
    if (EFI_ERROR(status)) return status;
    Copy(static_cast<UINT8 *>(*Buffer), file.Pe32, file.Size);
    *BufferSize = file.Size;
    return EFI_SUCCESS;
  }
  UINTN n = *BufferSize < file.Size ? *BufferSize : file.Size;
  Copy(static_cast<UINT8 *>(*Buffer), file.Pe32, n);
  *BufferSize = file.Size;
  return n < file.Size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *Attributes) {
  if (This == nullptr || Attributes == nullptr) return EFI_INVALID_PARAMETER;
  *Attributes = EFI_FV2_READ_STATUS | EFI_FV2_READ_LOCK_STATUS | EFI_FV2_WRITE_LOCK_STATUS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *Attributes) {
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid, VOID **Buffer,
                           UINTN *BufferSize, EFI_FV_FILETYPE *FoundType, EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                           UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || BufferSize == nullptr || FoundType == nullptr ||
      FileAttributes == nullptr || AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const LaunchVolumeFile *file = FindFile(NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  *FoundType = EFI_FV_FILETYPE_APPLICATION;
  *FileAttributes = 0;
  *AuthenticationStatus = 0;
  if (Buffer == nullptr) {
    *BufferSize = file->Size;
    return EFI_SUCCESS;
  }
  return HandOut(From(This)->BootServices, *file, Buffer, BufferSize);
}

EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                              UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const LaunchVolumeFile *file = FindFile(NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  if (SectionType != EFI_SECTION_PE32 || SectionInstance != 0) return EFI_NOT_FOUND;
  *AuthenticationStatus = 0;
  return HandOut(From(This)->BootServices, *file, Buffer, BufferSize);
}

EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                            EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData) {
  return EFI_WRITE_PROTECTED;
}

// Key: the index of the next file.
EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                              EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  if (This == nullptr || Key == nullptr || FileType == nullptr || NameGuid == nullptr || Attributes == nullptr ||
      Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN *index = static_cast<UINTN *>(Key);
  if (*FileType != EFI_FV_FILETYPE_ALL && *FileType != EFI_FV_FILETYPE_APPLICATION) return EFI_NOT_FOUND;
  if (*index >= kLaunchVolumeFileCount) return EFI_NOT_FOUND;
  const LaunchVolumeFile &file = kLaunchVolumeFiles[*index];
  *FileType = EFI_FV_FILETYPE_APPLICATION;
  *NameGuid = file.Name;
  *Attributes = 0;
  *Size = file.Size;
  ++*index;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                          UINTN *BufferSize, VOID *Buffer) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                          UINTN BufferSize, const VOID *Buffer) {
  return EFI_WRITE_PROTECTED;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI LaunchVolumeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  VOID *memory = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, sizeof(LaunchVolume), &memory);
  if (EFI_ERROR(status)) return status;
  auto *volume = static_cast<LaunchVolume *>(memory);
  volume->Protocol.GetVolumeAttributes = GetVolumeAttributes;
  volume->Protocol.SetVolumeAttributes = SetVolumeAttributes;
  volume->Protocol.ReadFile = ReadFile;
  volume->Protocol.ReadSection = ReadSection;
  volume->Protocol.WriteFile = WriteFile;
  volume->Protocol.GetNextFile = GetNextFile;
  volume->Protocol.KeySize = sizeof(UINTN);
  volume->Protocol.ParentHandle = nullptr;
  volume->Protocol.GetInfo = GetInfo;
  volume->Protocol.SetInfo = SetInfo;
  volume->Path.Volume.Header = {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}};
  volume->Path.Volume.FvName = kLaunchVolumeGuid;
  volume->Path.End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
  volume->BootServices = bs;
  EFI_HANDLE handle = nullptr;
  status = bs->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &volume->Path,
                                                 &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume->Protocol, nullptr);
  if (EFI_ERROR(status)) bs->FreePool(volume);
  return status;
}
