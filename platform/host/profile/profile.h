// The platform profile: a description of one machine as the firmware around
// the Setup driver presents it. It carries the SMBIOS records, the platform
// feature record, the machine-data gate byte, the SMM answers, the
// variables the platform creates before Setup runs, the application files of
// its firmware volumes, the console's graphics modes and the storage drives.
//
// Profiles are JSON files (see profile_json.h for the format); DefaultProfile()
// is the built-in machine used when no file is named.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/components/install/platform_components.h"
#include "platform/components/support/platform_state.h"
#include "platform/host/drives/drive_security.h"

namespace host {

// A profile file that cannot be read or does not follow the format.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One SMBIOS structure: the formatted area after the 4-byte header, and the
// string set (1-based numbers refer to it).
struct SmbiosRecord {
  uint8_t type = 0;
  uint16_t handle = 0;
  std::vector<uint8_t> formatted;  // bytes after Type, Length and Handle
  std::vector<std::string> strings;

  // The structure as it lies in the SMBIOS table: header (Length = 4 +
  // formatted size), formatted area, strings, double NUL.
  std::vector<uint8_t> Bytes() const;
};

// A variable that exists before the Setup driver starts.
struct ProfileVariable {
  std::u16string name;
  EFI_GUID guid{};
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
};

// An application file of a firmware volume. The applications run in this
// process (platform/host/firmware_volume/firmware_apps.h says what each
// does); the volume hands out a PE32 section that LoadImage recognises.
struct FirmwareFileProfile {
  EFI_GUID guid{};
  std::string volume = "driver";    // "driver": the Setup driver's own volume; "second": another one
  std::string app = "diagnostics";  // "diagnostics" or "update"
  uint64_t exitStatus = 0;          // what the application returns
  uint64_t loadStatus = 0;          // not 0: LoadImage fails with it (EFI_SECURITY_VIOLATION loads, cannot start)
};

// One mode of the console's graphics output protocol.
struct GraphicsModeProfile {
  uint32_t horizontal = 0;
  uint32_t vertical = 0;
};

// What the processor answers: CPUID leaf 1 (EAX, EBX, ECX, EDX) and the
// microcode revision that model-specific register 0x8B reports.
struct ProcessorProfile {
  std::array<uint32_t, 4> cpuid1{};
  uint32_t microcodeRevision = 0;
};

struct PlatformProfile {
  std::string name;
  std::vector<SmbiosRecord> smbios;
  ProcessorProfile processor;
  std::array<uint8_t, kPlatformFeatureRecordSize> featureRecord{};
  uint8_t machineDataGate = 0;
  std::array<uint8_t, 2> platformQueryAnswers{};  // selectors 0 and 1
  uint32_t commFreeRegions = 4;
  uint32_t commRegionPages = 1;
  std::vector<ProfileVariable> variables;
  std::vector<FirmwareFileProfile> firmwareFiles;
  // No modes: the console has no graphics output protocol.
  std::vector<GraphicsModeProfile> graphicsModes;
  uint32_t graphicsMode = 0;  // the mode set when the machine starts
  // The storage drives and their drive-password state (drive_security.h).
  std::vector<DriveProfile> drives;

  // What the platform components answer on this machine.
  platform::PlatformConfig ComponentConfig() const;

  // The variable of that name and GUID, or null.
  const ProfileVariable *FindVariable(const std::u16string &name, const EFI_GUID &guid) const;
};

// The built-in machine: SMBIOS, features, SMM answers and the machine data
// (factory variables, VO_MUD, VO_TAGS, BornOnDate). AddFormDefaults
// (form_defaults.h) completes it with every other varstore of the forms.
PlatformProfile DefaultProfile();

// Vendor GUIDs of the variables the profile creates.
using platform::kSetupVariableGuid;  // one definition, shared with the components
constexpr EFI_GUID kTheftRecoveryVariableGuid = {
    0x8c372886, 0xd814, 0x4e20, {0xa7, 0xc9, 0x88, 0xf1, 0xa7, 0x62, 0x95, 0xfa}};
constexpr EFI_GUID kNetworkDnsVariableGuid = {
    0x6718cecf, 0xd788, 0x11e3, {0xa2, 0x00, 0x78, 0xe7, 0xd1, 0xaf, 0x36, 0xd1}};
constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

}  // namespace host
