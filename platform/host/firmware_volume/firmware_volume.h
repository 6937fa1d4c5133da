// Host firmware volumes: EFI_FIRMWARE_VOLUME2_PROTOCOL instances holding the
// application files of the machine's profile.
//
// Two volumes exist: "driver", the volume the Setup driver is loaded from
// (its loaded image's DeviceHandle), and "second", another volume. Each sits
// on a handle of its own with a device path of one firmware volume node and
// the end node. A file's only section is a PE32 section whose bytes the
// machine registers as an image (Machine::RegisterImage), so LoadImage
// through a path of volume node + firmware file node finds and runs the
// application (firmware_apps.h).
//
//   host::Machine machine(nvPath);
//   host::AddFirmwareVolumes(machine, profile.firmwareFiles);   // once per machine
//   host::Boot boot(machine);
//   boot.StartDriver();          // the volumes are installed first
//   host::FirmwareVolumes::Of(boot)->ReadSectionCalls("driver");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/profile/profile.h"

namespace host {

// GUIDs of the two volumes (their device-path nodes) and of the Setup
// driver's own file in the driver volume.
constexpr EFI_GUID kDriverVolumeGuid = {0x3c1f0e42, 0x5d7a, 0x4b19, {0x9e, 0x20, 0x61, 0xa4, 0x0b, 0x7d, 0xc8, 0x01}};
constexpr EFI_GUID kSecondVolumeGuid = {0x3c1f0e42, 0x5d7a, 0x4b19, {0x9e, 0x20, 0x61, 0xa4, 0x0b, 0x7d, 0xc8, 0x02}};
constexpr EFI_GUID kSetupDriverFileGuid = {
    0x3c1f0e42, 0x5d7a, 0x4b19, {0x9e, 0x20, 0x61, 0xa4, 0x0b, 0x7d, 0xc8, 0x10}};

// Registers the files' images on Machine, makes the driver volume the place
// the Setup driver is loaded from (Machine::SetDriverImagePath) and adds the
// set-up step "firmware-volumes" that installs both volumes at every boot,
// the driver volume first. Call it once per machine.
void AddFirmwareVolumes(Machine &machine, std::vector<FirmwareFileProfile> files);

// The files given to AddFirmwareVolumes; empty when it was not called.
const std::vector<FirmwareFileProfile> &MachineFirmwareFiles(Machine &machine);

// The device path bytes (end node included) of a file in a volume.
std::vector<UINT8> FirmwareFilePathBytes(const EFI_GUID &volume, const EFI_GUID &file);

// The volumes of one boot, as installed by the set-up step (a per-boot
// state: Boot::State).
class FirmwareVolumes {
 public:
  struct Volume;
  FirmwareVolumes();
  ~FirmwareVolumes();

  // Null when the step did not run this boot.
  static FirmwareVolumes *Of(Boot &boot);
  // Installs the two volumes holding Files on Boot.
  void Install(Boot &boot, const std::vector<FirmwareFileProfile> &files);

  // The handle of volume "driver" or "second"; null for another name.
  EFI_HANDLE Handle(const std::string &volume) const;
  // How often ReadSection was called on a volume this boot, whatever it
  // asked for.
  size_t ReadSectionCalls(const std::string &volume) const;

 private:
  const Volume *Find(const std::string &volume) const;
  std::vector<std::unique_ptr<Volume>> volumes_;
};

}  // namespace host
