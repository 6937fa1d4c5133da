#include "platform/host/firmware_volume/firmware_volume.h"

#include <cstring>

#include "platform/host/firmware_volume/firmware_apps.h"
#include "uefi/protocol/firmware_volume2.h"

namespace host {

#pragma pack(push, 1)
struct VolumePath {
  MEDIA_FW_VOL_DEVICE_PATH volume;
  EFI_DEVICE_PATH_PROTOCOL end;
};
struct FilePath {
  MEDIA_FW_VOL_DEVICE_PATH volume;
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH file;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)

struct FirmwareVolumes::Volume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL protocol;  // first: the protocol pointer is the record
  std::string name;
  VolumePath path;
  EFI_HANDLE handle = nullptr;
  struct File {
    EFI_GUID guid;
    std::vector<UINT8> pe32;
  };
  std::vector<File> files;
  size_t readSectionCalls = 0;

  static Volume *From(const EFI_FIRMWARE_VOLUME2_PROTOCOL *p) {
    return reinterpret_cast<Volume *>(const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(p));
  }
  const File *FindFile(const EFI_GUID *guid) const {
    for (const File &f : files) {
      if (GuidEquals(f.guid, *guid)) return &f;
    }
    return nullptr;
  }
};

namespace {

constexpr EFI_DEVICE_PATH_PROTOCOL kEnd = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

struct MachineFiles {
  std::vector<FirmwareFileProfile> files;
};

const EFI_GUID &VolumeGuid(const std::string &volume) {
  return volume == "driver" ? kDriverVolumeGuid : kSecondVolumeGuid;
}

std::vector<UINT8> ImageBytes(const FirmwareFileProfile &file) {
  char text[80];
  const EFI_GUID &g = file.guid;
  std::snprintf(text, sizeof(text), "host image: %s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                file.app.c_str(), g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::vector<UINT8>(text, text + std::strlen(text));
}

// Copies Data out as ReadFile and ReadSection do: into a new pool buffer
// when *Buffer is null, else into the caller's *BufferSize bytes
// (EFI_WARN_BUFFER_TOO_SMALL when it is cut short).
EFI_STATUS HandOut(const std::vector<UINT8> &data, VOID **buffer, UINTN *bufferSize) {
  if (*buffer == nullptr) {
    EFI_STATUS status = Boot::Current().GetPool().Allocate(EfiBootServicesData, data.size(), buffer);
    if (EFI_ERROR(status)) return status;
    std::memcpy(*buffer, data.data(), data.size());
    *bufferSize = data.size();
    return EFI_SUCCESS;
  }
  size_t n = std::min<size_t>(*bufferSize, data.size());
  std::memcpy(*buffer, data.data(), n);
  EFI_STATUS status = n < data.size() ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
  *bufferSize = data.size();
  return status;
}

EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *attributes) {
  if (This == nullptr || attributes == nullptr) return EFI_INVALID_PARAMETER;
  *attributes = EFI_FV2_READ_STATUS | EFI_FV2_READ_LOCK_STATUS | EFI_FV2_WRITE_LOCK_STATUS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *attributes) {
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid, VOID **Buffer,
                           UINTN *BufferSize, EFI_FV_FILETYPE *FoundType, EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                           UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || BufferSize == nullptr || FoundType == nullptr ||
      FileAttributes == nullptr || AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto *file = FirmwareVolumes::Volume::From(This)->FindFile(NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  *FoundType = EFI_FV_FILETYPE_APPLICATION;
  *FileAttributes = EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
  *AuthenticationStatus = 0;
  // Buffer null: only the size and type are asked for.
  if (Buffer == nullptr) {
    *BufferSize = file->pe32.size();
    return EFI_SUCCESS;
  }
  return HandOut(file->pe32, Buffer, BufferSize);
}

EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                              UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *volume = FirmwareVolumes::Volume::From(This);
  ++volume->readSectionCalls;
  const auto *file = volume->FindFile(NameGuid);
  if (file == nullptr) return EFI_NOT_FOUND;
  // A file holds one section, a PE32 section.
  if ((SectionType != EFI_SECTION_PE32 && SectionType != EFI_SECTION_ALL) || SectionInstance != 0) {
    return EFI_NOT_FOUND;
  }
  *AuthenticationStatus = 0;
  return HandOut(file->pe32, Buffer, BufferSize);
}

EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                            EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData) {
  return EFI_WRITE_PROTECTED;
}

// Key: the index of the next file (KeySize bytes, zero to start).
EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                              EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  if (This == nullptr || Key == nullptr || FileType == nullptr || NameGuid == nullptr || Attributes == nullptr ||
      Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto *volume = FirmwareVolumes::Volume::From(This);
  UINTN index;
  std::memcpy(&index, Key, sizeof(index));
  for (; index < volume->files.size(); ++index) {
    if (*FileType != EFI_FV_FILETYPE_ALL && *FileType != EFI_FV_FILETYPE_APPLICATION) continue;
    const auto &file = volume->files[index];
    *FileType = EFI_FV_FILETYPE_APPLICATION;
    *NameGuid = file.guid;
    *Attributes = EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
    *Size = file.pe32.size();
    ++index;
    std::memcpy(Key, &index, sizeof(index));
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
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

std::vector<UINT8> FirmwareFilePathBytes(const EFI_GUID &volume, const EFI_GUID &file) {
  FilePath path{{{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}}, volume},
                {{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH), 0}}, file},
                kEnd};
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&path);
  return std::vector<UINT8>(bytes, bytes + sizeof(path));
}

FirmwareVolumes::FirmwareVolumes() = default;
FirmwareVolumes::~FirmwareVolumes() = default;

FirmwareVolumes *FirmwareVolumes::Of(Boot &boot) {
  FirmwareVolumes &state = boot.State<FirmwareVolumes>();
  return state.volumes_.empty() ? nullptr : &state;
}

void FirmwareVolumes::Install(Boot &boot, const std::vector<FirmwareFileProfile> &files) {
  for (const char *name : {"driver", "second"}) {
    auto volume = std::make_unique<Volume>();
    std::memset(&volume->protocol, 0, sizeof(volume->protocol));
    volume->protocol.GetVolumeAttributes = &GetVolumeAttributes;
    volume->protocol.SetVolumeAttributes = &SetVolumeAttributes;
    volume->protocol.ReadFile = &ReadFile;
    volume->protocol.ReadSection = &ReadSection;
    volume->protocol.WriteFile = &WriteFile;
    volume->protocol.GetNextFile = &GetNextFile;
    volume->protocol.KeySize = sizeof(UINTN);
    volume->protocol.GetInfo = &GetInfo;
    volume->protocol.SetInfo = &SetInfo;
    volume->name = name;
    volume->path = {{{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}}, VolumeGuid(name)},
                    kEnd};
    for (const FirmwareFileProfile &file : files) {
      if (file.volume == name) volume->files.push_back({file.guid, ImageBytes(file)});
    }
    EFI_STATUS status = boot.Handles().InstallMultiple(
        &volume->handle, {{&EFI_DEVICE_PATH_PROTOCOL_GUID, &volume->path},
                          {&EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume->protocol}});
    if (EFI_ERROR(status)) {
      boot.RecordError(std::string("firmware volume ") + name + " not installed: status " + std::to_string(status));
      continue;
    }
    volumes_.push_back(std::move(volume));
  }
}

const FirmwareVolumes::Volume *FirmwareVolumes::Find(const std::string &volume) const {
  for (const auto &v : volumes_) {
    if (v->name == volume) return v.get();
  }
  return nullptr;
}

EFI_HANDLE FirmwareVolumes::Handle(const std::string &volume) const {
  const Volume *v = Find(volume);
  return v != nullptr ? v->handle : nullptr;
}

size_t FirmwareVolumes::ReadSectionCalls(const std::string &volume) const {
  const Volume *v = Find(volume);
  return v != nullptr ? v->readSectionCalls : 0;
}

const std::vector<FirmwareFileProfile> &MachineFirmwareFiles(Machine &machine) {
  return machine.State<MachineFiles>().files;
}

void AddFirmwareVolumes(Machine &machine, std::vector<FirmwareFileProfile> files) {
  for (const FirmwareFileProfile &file : files) {
    RegisteredImage image;
    image.name = file.app;
    image.devicePath = FirmwareFilePathBytes(VolumeGuid(file.volume), file.guid);
    image.fileBytes = ImageBytes(file);
    image.entry = FirmwareAppEntry(file.app);
    image.application = true;
    image.loadStatus = static_cast<EFI_STATUS>(file.loadStatus);
    machine.RegisterImage(std::move(image));
  }
  machine.SetDriverImagePath(FirmwareFilePathBytes(kDriverVolumeGuid, kSetupDriverFileGuid));
  machine.State<MachineFiles>().files = files;
  auto shared = std::make_shared<const std::vector<FirmwareFileProfile>>(std::move(files));
  machine.AddSetupStep("firmware-volumes",
                       [shared](Boot &boot) { boot.State<FirmwareVolumes>().Install(boot, *shared); });
}

}  // namespace host
