// profile_tool default          the built-in machine, with the varstores of
//                               the driver's forms, as a JSON profile
// profile_tool check FILE...    reads each file; prints what it describes or
//                               why it cannot be used (exit status 1)
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "driver/content/form_packages.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile_json.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: profile_tool default | profile_tool check FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "default" && argc == 2) {
    host::PlatformProfile profile = host::DefaultProfile();
    std::vector<host::FormsPackage> forms;
    for (const FormPackage &p : kFormPackages) forms.push_back({p.Array + 4, p.Size - 4});
    host::AddFormDefaults(profile, forms);
    std::fputs(host::ProfileToJson(profile).c_str(), stdout);
    return 0;
  }
  if (command == "check" && argc > 2) {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
      try {
        host::PlatformProfile p = host::LoadProfile(argv[i]);
        std::map<int, int> types;
        for (const host::SmbiosRecord &r : p.smbios) ++types[r.type];
        std::printf("%s: \"%s\", %zu SMBIOS records (", argv[i], p.name.c_str(), p.smbios.size());
        bool first = true;
        for (auto [type, n] : types) {
          std::printf("%stype %d x%d", first ? "" : ", ", type, n);
          first = false;
        }
        std::printf("), %zu variables, gate %u\n", p.variables.size(), p.machineDataGate);
      } catch (const host::ProfileError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
      }
    }
    return status;
  }
  return Usage();
}
