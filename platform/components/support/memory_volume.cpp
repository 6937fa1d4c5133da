#include "platform/components/support/memory_volume.h"

#include "platform/components/support/memory.h"

namespace platform {
namespace {

// The cast holds only while Protocol is the first member of MemoryVolume. Const is dropped because
// ReadSection updates its call counter in the record.
MemoryVolume *VolumeOf(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  return reinterpret_cast<MemoryVolume *>(const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(This));
}

// A linear search in array order: when two files share a name, the first one is found and the
// later one can be reached only through GetNextFile.
const MemoryVolumeFile *FindFile(const MemoryVolume *volume, const EFI_GUID *name) {
  for (UINTN i = 0; i < volume->FileCount; ++i) {
    if (GuidEquals(volume->Files[i].Name, *name)) return &volume->Files[i];
  }
  return nullptr;
}

// Into a new pool buffer when *Buffer is null, else into *BufferSize bytes
// of the caller's (EFI_WARN_BUFFER_TOO_SMALL when cut short).
EFI_STATUS HandOut(EFI_BOOT_SERVICES *bs, const MemoryVolumeFile &file, VOID **Buffer, UINTN *BufferSize) {
  // The caller's pointer decides who owns the memory: a null *Buffer is replaced by a pool buffer
  // that the caller must free, anything else is written to in place.
  if (*Buffer == nullptr) {
    EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, file.Size, Buffer);
    // *BufferSize is still as the caller sent it on this path.
    if (EFI_ERROR(status)) return status;
    CopyBytes(*Buffer, file.Pe32, file.Size);
    *BufferSize = file.Size;
    return EFI_SUCCESS;
  }
  // For a 100-byte file and a 60-byte buffer, 60 bytes are copied, *BufferSize becomes 100 and the
  // warning is returned. The caller thus learns the full size, but EFI_ERROR does not catch a
  // warning, so the status has to be compared.
  UINTN n = *BufferSize < file.Size ? *BufferSize : file.Size;
  CopyBytes(*Buffer, file.Pe32, n);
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
  MemoryVolume *volume = VolumeOf(This);
  const MemoryVolumeFile *file = FindFile(volume, NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  *FoundType = EFI_FV_FILETYPE_APPLICATION;
  *FileAttributes = volume->FileAttributes;
  *AuthenticationStatus = 0;
  // Buffer null: only the size and type are asked for.
  if (Buffer == nullptr) {
    *BufferSize = file->Size;
    return EFI_SUCCESS;
  }
  return HandOut(volume->BootServices, *file, Buffer, BufferSize);
}

EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                              UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MemoryVolume *volume = VolumeOf(This);
  // Counted before the lookup, so requests for unknown files or sections count too; calls turned
  // away above for a null argument do not.
  ++volume->ReadSectionCalls;
  const MemoryVolumeFile *file = FindFile(volume, NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  // The one section, a PE32 section, answers its own type and the wild card.
  if ((SectionType != EFI_SECTION_PE32 && SectionType != EFI_SECTION_ALL) || SectionInstance != 0) {
    return EFI_NOT_FOUND;
  }
  *AuthenticationStatus = 0;
  return HandOut(volume->BootServices, *file, Buffer, BufferSize);
}

EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                            EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData) {
  return EFI_WRITE_PROTECTED;
}

// Key: the index of the next file (KeySize bytes, zero to start; it may sit
// at any alignment).
EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                              EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  if (This == nullptr || Key == nullptr || FileType == nullptr || NameGuid == nullptr || Attributes == nullptr ||
      Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const MemoryVolume *volume = VolumeOf(This);
  // *FileType is a filter on the way in and the type found on the way out, so it must be tested
  // before it is overwritten below.
  if (*FileType != EFI_FV_FILETYPE_ALL && *FileType != EFI_FV_FILETYPE_APPLICATION) return EFI_NOT_FOUND;
  UINTN index = 0;
  CopyBytes(&index, Key, sizeof(index));
  // With 2 files, keys 0 and 1 return a file and key 2 ends the walk.
  if (index >= volume->FileCount) return EFI_NOT_FOUND;
  const MemoryVolumeFile &file = volume->Files[index];
  *FileType = EFI_FV_FILETYPE_APPLICATION;
  *NameGuid = file.Name;
  *Attributes = volume->FileAttributes;
  *Size = file.Size;
  // The key moves on only after a file was reported; a failing call leaves it unchanged, so asking
  // again at the end gives EFI_NOT_FOUND again.
  ++index;
  CopyBytes(Key, &index, sizeof(index));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType, UINTN *BufferSize,
                          VOID *Buffer) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType, UINTN BufferSize,
                          const VOID *Buffer) {
  return EFI_WRITE_PROTECTED;
}

}  // namespace

VOID InitMemoryVolume(MemoryVolume *Volume, EFI_BOOT_SERVICES *BootServices, const MemoryVolumeFile *Files,
                      UINTN FileCount, EFI_FV_FILE_ATTRIBUTES FileAttributes) {
  // Also sets ReadSectionCalls back to zero, so setting up a volume again restarts its count.
  ZeroBytes(Volume, sizeof(*Volume));
  Volume->Protocol.GetVolumeAttributes = GetVolumeAttributes;
  Volume->Protocol.SetVolumeAttributes = SetVolumeAttributes;
  Volume->Protocol.ReadFile = ReadFile;
  Volume->Protocol.ReadSection = ReadSection;
  Volume->Protocol.WriteFile = WriteFile;
  Volume->Protocol.GetNextFile = GetNextFile;
  // Callers size their key buffer by this value; it must match the number of bytes GetNextFile
  // copies in and out of Key.
  Volume->Protocol.KeySize = sizeof(UINTN);
  Volume->Protocol.ParentHandle = nullptr;
  Volume->Protocol.GetInfo = GetInfo;
  Volume->Protocol.SetInfo = SetInfo;
  Volume->BootServices = BootServices;
  Volume->Files = Files;
  Volume->FileCount = FileCount;
  Volume->FileAttributes = FileAttributes;
}

}  // namespace platform
