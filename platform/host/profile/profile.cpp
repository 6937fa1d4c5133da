#include "platform/host/profile/profile.h"

#include <cstring>

namespace host {

std::vector<uint8_t> SmbiosRecord::Bytes() const {
  std::vector<uint8_t> out;
  out.push_back(type);
  out.push_back(static_cast<uint8_t>(4 + formatted.size()));
  out.push_back(static_cast<uint8_t>(handle & 0xFF));
  out.push_back(static_cast<uint8_t>(handle >> 8));
  out.insert(out.end(), formatted.begin(), formatted.end());
  for (const std::string &s : strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  if (strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

platform::PlatformConfig PlatformProfile::ComponentConfig() const {
  platform::PlatformConfig config{};
  std::memcpy(config.FeatureRecord, featureRecord.data(), featureRecord.size());
  config.MachineDataGate = machineDataGate;
  config.Smm.PlatformQueryAnswers[0] = platformQueryAnswers[0];
  config.Smm.PlatformQueryAnswers[1] = platformQueryAnswers[1];
  config.Smm.FreeRegionCount = commFreeRegions;
  config.Smm.RegionPages = commRegionPages;
  return config;
}

const ProfileVariable *PlatformProfile::FindVariable(const std::u16string &name, const EFI_GUID &guid) const {
  for (const ProfileVariable &v : variables) {
    if (v.name == name && GuidEquals(v.guid, guid)) return &v;
  }
  return nullptr;
}

}  // namespace host
