// Parses outside input (IFR of forms packages) through the bounded walk of
// the platform's defaults service, which also writes the defaults the forms
// declare.
#include "platform/host/profile/form_defaults.h"

#include <cstring>
#include <string>

#include "platform/components/setup_defaults/standard_defaults.h"
#include "uefi/hii/package.h"

namespace host {
namespace {

constexpr uint32_t kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A package list (GUID and length, then the package) around one forms
// package, as the walk reads package lists.
std::vector<UINT8> PackageListOf(const uint8_t *package, size_t length) {
  std::vector<UINT8> list(sizeof(EFI_GUID) + sizeof(UINT32), 0);
  const UINT32 size = static_cast<UINT32>(list.size() + length);
  std::memcpy(list.data() + sizeof(EFI_GUID), &size, sizeof(size));
  list.insert(list.end(), package, package + length);
  return list;
}

}  // namespace

std::vector<ProfileVariable> FormVarstoreDefaults(const std::vector<FormsPackage> &packages) {
  std::vector<std::vector<UINT8>> lists;
  for (const FormsPackage &p : packages) {
    if (p.bytes == nullptr || p.size < 4 || p.bytes[3] != EFI_HII_PACKAGE_FORMS) {
      throw ProfileError("profile: not a forms package");
    }
    size_t length = p.bytes[0] | (p.bytes[1] << 8) | (p.bytes[2] << 16);
    if (length < 4 || length > p.size) throw ProfileError("profile: forms package length out of range");
    lists.push_back(PackageListOf(p.bytes, length));
  }
  std::vector<platform::ExportedPackageList> exported;
  for (std::vector<UINT8> &list : lists) exported.push_back({list.data(), list.size()});
  const platform::FormsSnapshot snapshot = {nullptr, exported.data(), exported.size()};

  // Every varstore declared, once per name and GUID, of the largest size declared.
  std::vector<ProfileVariable> out;
  platform::ForEachOpcode(snapshot, [&](const platform::IfrOpcode &op) {
    platform::VarstoreDeclaration d;
    if (!platform::ReadVarstoreDeclaration(op, &d) || d.NameLength == 0) return TRUE;
    std::u16string name(d.Name, d.Name + d.NameLength);
    for (ProfileVariable &v : out) {
      if (v.name == name && GuidEquals(v.guid, d.Guid)) {
        if (v.data.size() < d.Size) v.data.resize(d.Size, 0);
        return TRUE;
      }
    }
    out.push_back({name, d.Guid, kNonVolatile, std::vector<uint8_t>(d.Size, 0)});
    return TRUE;
  });
  std::vector<platform::DefaultsTarget> targets;
  for (ProfileVariable &v : out) {
    if (!v.data.empty()) targets.push_back({v.guid, v.name.c_str(), v.data.data(), v.data.size(), 0});
  }
  std::vector<platform::DefaultsStoreId> storeIds(targets.size() * platform::kDefaultsStoreIdsPerTarget);
  platform::ApplyDeclaredDefaultsToEach(snapshot, targets.data(), targets.size(), storeIds.data());
  return out;
}

const std::vector<std::u16string> &DriverFlagVariables() {
  static const std::vector<std::u16string> kNames = {
      u"PlatformSupport",     u"SetupMiscMemFlags",   u"SetupMemFlags", u"SecurtiyMemFlags",
      u"MudAndSysIdsDisplay", u"RestoreApplyDisplay", u"PwDisplay",     u"VoCpuFlags",
  };
  return kNames;
}

void AddFormDefaults(PlatformProfile &profile, const std::vector<FormsPackage> &packages) {
  for (ProfileVariable &v : FormVarstoreDefaults(packages)) {
    bool flag = false;
    for (const std::u16string &n : DriverFlagVariables()) flag |= GuidEquals(v.guid, kSetupVariableGuid) && v.name == n;
    if (flag || profile.FindVariable(v.name, v.guid) != nullptr) continue;
    profile.variables.push_back(std::move(v));
  }
}

}  // namespace host
