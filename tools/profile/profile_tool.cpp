// profile_tool default          the built-in machine, with the varstores of
//                               the driver's forms, as a JSON profile
// profile_tool check FILE...    reads each file; prints what it describes or
//                               why it cannot be used (exit status 1)
// profile_tool variables NAME... starts the driver on the built-in machine
//                               (a fresh store, before the end of DXE) and
//                               prints each named variable of the setup GUID
//                               as the firmware test app does:
//                               "Var:<name> attributes=0x<hex> data=<bytes>"
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile_json.h"
#include "platform/host/setup_machine/setup_machine.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: profile_tool default | check FILE... | variables NAME...\n");
  return 2;
}

int PrintVariables(int count, char **names) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("profile-tool-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  int status = 0;
  {
    host::Machine machine((folder / "nv.txt").string());
    host::PrepareSetupMachine(machine);
    host::Boot boot(machine);
    if (boot.StartDriver() != EFI_SUCCESS) status = 1;
    for (int i = 0; i < count && status == 0; ++i) {
      std::u16string name(names[i], names[i] + std::strlen(names[i]));
      std::vector<UINT8> data(512);
      UINTN size = data.size();
      UINT32 attributes = 0;
      EFI_STATUS s =
          boot.RuntimeServices()->GetVariable(name.c_str(), &SetupVariableGuid, &attributes, &size, data.data());
      if (EFI_ERROR(s)) {
        std::printf("Var:%s status=0x%llX\n", names[i], static_cast<unsigned long long>(s));
        continue;
      }
      std::printf("Var:%s attributes=0x%X data=", names[i], attributes);
      for (UINTN k = 0; k < size; ++k) std::printf("%02x ", data[k]);
      std::printf("\n");
    }
  }
  std::filesystem::remove_all(folder);
  return status;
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
  if (command == "variables" && argc > 2) return PrintVariables(argc - 2, argv + 2);
  return Usage();
}
