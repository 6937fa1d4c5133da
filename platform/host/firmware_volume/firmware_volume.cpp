/*
 * Puts the profile's application files into two in-memory firmware volumes and makes the same
 * files loadable as images. AddFirmwareVolumes works once on the machine: it registers an image
 * for each file and adds a set-up step. That step calls Install, which builds the volumes anew for
 * the boot and puts their protocols on handles. Both sides take their bytes from ImageBytes and
 * their GUIDs from VolumeGuid, so a section read from a volume equals the registered image.
 */
#include "platform/host/firmware_volume/firmware_volume.h"

#include <cstring>

#include "platform/components/support/memory_volume.h"
#include "platform/host/firmware_volume/firmware_apps.h"

namespace host {

#pragma pack(push, 1)
// Packed because a reader steps from node to node by the length in each header: 20 bytes for the
// volume node, then 4 for the end node.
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

// The installed protocols point into this object, and files points into images. It is therefore
// held by unique_ptr, so its address stays the same when volumes_ grows.
struct FirmwareVolumes::Volume {
  platform::MemoryVolume volume;  // its protocol is the one installed
  std::string name;
  VolumePath path;
  EFI_HANDLE handle = nullptr;
  std::vector<std::vector<UINT8>> images;
  std::vector<platform::MemoryVolumeFile> files;  // over images
};

namespace {

constexpr EFI_DEVICE_PATH_PROTOCOL kEnd = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

struct MachineFiles {
  std::vector<FirmwareFileProfile> files;
};

const EFI_GUID &VolumeGuid(const std::string &volume) {
  return volume == "driver" ? kDriverVolumeGuid : kSecondVolumeGuid;
}

// Makes a readable text instead of a real PE32 image. For "diagnostics" it has 12 + 11 + 1 + 36 =
// 60 bytes, without the terminating null. The buffer leaves room for 30 characters of app; a
// longer name cuts off the end of the GUID.
std::vector<UINT8> ImageBytes(const FirmwareFileProfile &file) {
  char text[80];
  const EFI_GUID &g = file.guid;
  std::snprintf(text, sizeof(text), "host image: %s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", file.app.c_str(),
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return std::vector<UINT8>(text, text + std::strlen(text));
}

}  // namespace

std::vector<UINT8> FirmwareFilePathBytes(const EFI_GUID &volume, const EFI_GUID &file) {
  // Node lengths are stored low byte first, so 20 is {20, 0}. The whole path has 20 + 20 + 4 = 44
  // bytes.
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
  // State gives an object even when Install never ran, so an empty list stands for "not
  // installed".
  return state.volumes_.empty() ? nullptr : &state;
}

void FirmwareVolumes::Install(Boot &boot, const std::vector<FirmwareFileProfile> &files) {
  for (const char *name : {"driver", "second"}) {
    auto volume = std::make_unique<Volume>();
    volume->name = name;
    volume->path = {
        {{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}}, VolumeGuid(name)}, kEnd};
    for (const FirmwareFileProfile &file : files) {
      if (file.volume != name) continue;
      volume->images.push_back(ImageBytes(file));
      volume->files.push_back({file.guid, nullptr, 0});
    }
    // The pointers are set only when images is complete, so none is taken while that vector still
    // grows.
    for (size_t i = 0; i < volume->files.size(); ++i) {
      volume->files[i].Pe32 = volume->images[i].data();
      volume->files[i].Size = volume->images[i].size();
    }
    platform::InitMemoryVolume(&volume->volume, boot.BootServices(), volume->files.data(), volume->files.size(),
                               EFI_FV_FILE_ATTRIB_MEMORY_MAPPED);
    EFI_STATUS status = boot.Handles().InstallMultiple(
        &volume->handle, {{&EFI_DEVICE_PATH_PROTOCOL_GUID, &volume->path},
                          {&EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume->volume.Protocol}});
    // A volume that fails is reported and dropped, and the loop goes on. Find then returns null
    // for its name.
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
  // 0 can mean an unknown name as well as a volume nobody has read.
  return v != nullptr ? v->volume.ReadSectionCalls : 0;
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
  // Copied before the list is moved away below. BeginRun looks up each application's exitStatus in
  // this copy.
  machine.State<MachineFiles>().files = files;
  auto shared = std::make_shared<const std::vector<FirmwareFileProfile>>(std::move(files));
  machine.AddSetupStep("firmware-volumes",
                       [shared](Boot &boot) { boot.State<FirmwareVolumes>().Install(boot, *shared); });
}

}  // namespace host
