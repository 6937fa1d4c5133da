// The in-process paths of the benchmark, each in a function of its own so
// that callgrind can count it alone (--toggle-collect=NAME):
//
//   bench_driver entry    SetupDriverEntry on the default machine, and
//                         PlainPackageCopy: one copy of the package bytes the
//                         entry point registers (four formset lists and the
//                         strings-only list) into a buffer that is already
//                         there, the least any registration costs.
//   bench_driver config   DriverConfigRoundTrip: ExtractConfig and RouteConfig
//                         of every varstore of the forms through the driver;
//                         RoutingRoundTrip: BlockToConfig and ConfigToBlock of
//                         the same bytes through the routing protocol alone;
//                         the variable reads and header parses of the driver's
//                         path alone (VariableReads, HeaderParses).
//   bench_driver fill     SetupDriverEntry, then the End-of-DXE System
//                         Information fill (FillSystemInformation) and, inside
//                         it, the host string service's SetString calls.
//   bench_driver growth N N other drivers' package lists (forms and strings of
//                         about 100 KB each) registered by the platform's
//                         set-up (not counted); then FirstScreen (the driver's
//                         start, the fill, setup-sim's first screen) and
//                         DefaultsActions (Save Custom Defaults,
//                         Apply Custom Defaults, Apply Factory Defaults and
//                         the security restore, through the defaults service).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/content/string_packages.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/defaults/custom_defaults.h"
#include "driver/defaults/defaults_request.h"
#include "frontend.h"
#include "platform/host/boot.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/machine.h"
#include "platform/host/profile/profile_setup.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "setup_session.h"
#include "tests/support/config_header.h"
#include "tests/support/ifr_builder.h"
#include "uefi/platform/setup_defaults_protocol.h"

namespace {

// The arrays start with a four-byte length that counts itself, hence the "- 4" and "+ 4" in the
// callers. memcpy is used because a byte array need not be aligned for a UINT32.
UINT32 ArrayLength(const UINT8 *array) {
  UINT32 length;
  std::memcpy(&length, array, sizeof(length));
  return length;
}

// Bytes of the five package lists the entry point registers, less their
// array length prefixes: the strings-only list and four formset lists.
size_t PackageBytes() {
  size_t total = ArrayLength(kStringPackages) - 4;
  for (const FormPackage &forms : kFormPackages) total += ArrayLength(kStringPackages) - 4 + forms.Size - 4;
  return total;
}

// Out is already allocated (and touched) by the caller, so that only the
// copying is counted.
extern "C" __attribute__((noinline)) size_t PlainPackageCopy(UINT8 *out) {
  const UINT32 strings = ArrayLength(kStringPackages) - 4;
  size_t at = 0;
  for (const FormPackage &forms : kFormPackages) {
    std::memcpy(out + at, kStringPackages + 4, strings);
    at += strings;
    std::memcpy(out + at, forms.Array + 4, forms.Size - 4);
    at += forms.Size - 4;
  }
  std::memcpy(out + at, kStringPackages + 4, strings);
  return at + strings;
}

std::u16string WholeStore(const SetupVarstore &store) {
  char element[48];
  // WIDTH is written in hexadecimal, as HII configuration strings require: a store of 26 bytes
  // gives "&OFFSET=0&WIDTH=1a", the whole store as one block.
  std::snprintf(element, sizeof(element), "&OFFSET=0&WIDTH=%x", store.Size);
  return ConfigHeader(*store.Guid, store.Name) + std::u16string(element, element + std::strlen(element));
}

// Each round trip marks in Served (kSetupVarstoreCount entries, already
// there) the varstores it carried both ways, so that the two sides can be
// shown to have covered the same stores.
extern "C" __attribute__((noinline)) int DriverConfigRoundTrip(host::Boot &boot, UINT8 *Served) {
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  int served = 0;
  for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
    std::u16string request = WholeStore(kSetupVarstores[i]);
    CHAR16 *progress = nullptr;
    CHAR16 *results = nullptr;
    if (access->ExtractConfig(access, request.c_str(), &progress, &results) != EFI_SUCCESS) continue;
    if (access->RouteConfig(access, results, &progress) == EFI_SUCCESS) {
      Served[i] = 1;
      ++served;
    }
    boot.BootServices()->FreePool(results);
  }
  return served;
}

extern "C" __attribute__((noinline)) int RoutingRoundTrip(host::Boot &boot, UINT8 *Served) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = host::HiiPlatform::Of(boot)->RoutingProtocol();
  int served = 0;
  for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
    const SetupVarstore &store = kSetupVarstores[i];
    std::vector<UINT8> data(store.Size);
    UINTN size = data.size();
    if (boot.RuntimeServices()->GetVariable(store.Name, store.Guid, nullptr, &size, data.data()) != EFI_SUCCESS) {
      continue;
    }
    std::u16string request = WholeStore(store);
    CHAR16 *progress = nullptr;
    CHAR16 *config = nullptr;
    if (routing->BlockToConfig(routing, request.c_str(), data.data(), size, &config, &progress) != EFI_SUCCESS) {
      continue;
    }
    UINTN blockSize = size;
    if (routing->ConfigToBlock(routing, config, data.data(), &blockSize, &progress) == EFI_SUCCESS) {
      Served[i] = 1;
      ++served;
    }
    boot.BootServices()->FreePool(config);
  }
  return served;
}

extern "C" __attribute__((noinline)) int VariableReads(host::Boot &boot) {
  int read = 0;
  for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
    const SetupVarstore &store = kSetupVarstores[i];
    std::vector<UINT8> data(store.Size);
    UINTN size = data.size();
    if (boot.RuntimeServices()->GetVariable(store.Name, store.Guid, nullptr, &size, data.data()) == EFI_SUCCESS) {
      ++read;
    }
  }
  return read;
}

// A string package of `count` English texts of `length` characters.
ifr_builder::Bytes ForeignStrings(size_t count, size_t length) {
  using namespace ifr_builder;
  Bytes blocks;
  for (size_t i = 0; i < count; ++i) {
    blocks.push_back(0x14);  // one UCS-2 string
    for (size_t c = 0; c < length; ++c) AppendU16(blocks, static_cast<UINT16>(u'a' + (i + c) % 26));
    AppendU16(blocks, 0);
  }
  blocks.push_back(0x00);  // END
  const std::string language = "en-US";
  const UINT32 header = static_cast<UINT32>(46 + language.size() + 1);
  Bytes body;
  AppendU32(body, header);
  AppendU32(body, header);
  body.resize(body.size() + 32 + 2, 0);  // language window, language name
  body.insert(body.end(), language.begin(), language.end());
  body.push_back(0);
  Append(body, blocks);
  return Package(0x04, body);
}

// Another driver's package list: one formset of four buffer varstores and
// 3600 checkboxes on one form (about 50 KB), and 500 strings of 48
// characters (about 50 KB).
ifr_builder::Bytes ForeignPackageList(UINT32 n) {
  using namespace ifr_builder;
  const EFI_GUID guid = {0x5eed0000u + n, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};
  Bytes ifr = FormSet(guid);
  for (UINT16 v = 1; v <= 4; ++v) Append(ifr, Varstore(guid, v, 64, "ForeignStore" + std::to_string(v)));
  Append(ifr, Op(0x01, {1, 0, 0, 0}, true));  // form 1
  for (UINT16 q = 0; q < 3600; ++q) Append(ifr, Checkbox(static_cast<UINT16>(0x100 + q), 1 + q % 4, q % 64, 0));
  Append(ifr, End());
  Append(ifr, End());
  return PackageList(guid, {FormsPackage(ifr), ForeignStrings(500, 48)});
}

// Registers the lists in the boot's set-up, before the driver starts, as
// the drivers loaded before Setup do on a real machine.
void AddForeignLists(host::Boot &boot, UINT32 count) {
  boot.AddSetupStep([count](host::Boot &b) {
    EFI_HII_DATABASE_PROTOCOL *database = host::HiiPlatform::Of(b)->DatabaseProtocol();
    for (UINT32 n = 0; n < count; ++n) {
      ifr_builder::Bytes list = ForeignPackageList(n);
      EFI_HII_HANDLE handle = nullptr;
      if (database->NewPackageList(database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()),
                                   nullptr, &handle) != EFI_SUCCESS) {
        std::fprintf(stderr, "foreign package list %u refused\n", n);
        std::exit(1);
      }
    }
  });
}

extern "C" __attribute__((noinline)) void FirstScreen(host::Boot &boot, setupsim::Frontend &frontend,
                                                      std::unique_ptr<setupsim::SetupSession> &session) {
  if (boot.StartDriver() != EFI_SUCCESS) std::exit(1);
  boot.SignalEndOfDxe();
  host::SignalSetupInfoReady(boot);
  session = std::make_unique<setupsim::SetupSession>(boot, frontend);
  try {
    session->Run();
  } catch (const setupsim::ScriptEnd &) {
    // the first screen is drawn
  }
}

SetupDefaultsProtocol *Defaults(host::Boot &boot) {
  VOID *p = nullptr;
  boot.BootServices()->LocateProtocol(&kSetupDefaultsProtocolGuid, nullptr, &p);
  return static_cast<SetupDefaultsProtocol *>(p);
}

extern "C" __attribute__((noinline)) void BenchSaveCustomDefaults() { SaveCurrentAsCustomDefaults(); }

extern "C" __attribute__((noinline)) EFI_STATUS BenchApplyCustomDefaults(SetupDefaultsProtocol *defaults) {
  InitDefaultsRequest(&gDriver.ApplyCustomDefaultsRequest);
  return defaults->LoadCustomDefaults(&gDriver.ApplyCustomDefaultsRequest);
}

extern "C" __attribute__((noinline)) EFI_STATUS BenchApplyFactoryDefaults(SetupDefaultsProtocol *defaults) {
  InitDefaultsRequest(&gDriver.ApplyFactoryDefaultsRequest);
  return defaults->LoadFactoryDefaults(&gDriver.ApplyFactoryDefaultsRequest);
}

extern "C" __attribute__((noinline)) EFI_STATUS BenchRestoreSecurityDefaults(SetupDefaultsProtocol *defaults) {
  InitDefaultsRequest(&gDriver.RestoreSecurityRequest);
  return defaults->RestoreSecurityDefaults(&gDriver.RestoreSecurityRequest);
}

extern "C" __attribute__((noinline)) int DefaultsActions(host::Boot &boot) {
  SetupDefaultsProtocol *defaults = Defaults(boot);
  if (defaults == nullptr) return 1;
  BenchSaveCustomDefaults();
  int failed = 0;
  failed += BenchApplyCustomDefaults(defaults) != EFI_SUCCESS;
  failed += BenchApplyFactoryDefaults(defaults) != EFI_SUCCESS;
  failed += BenchRestoreSecurityDefaults(defaults) != EFI_SUCCESS;
  return failed;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if ((mode != "entry" && mode != "config" && mode != "fill" && mode != "growth") ||
      (mode == "growth") != (argc == 3)) {
    std::fprintf(stderr, "usage: bench_driver entry|config|fill|growth N\n");
    return 2;
  }
  std::string nv = (std::filesystem::temp_directory_path() / ("bench-nv-" + std::to_string(getpid()))).string();
  int status = 0;
  {
    host::Machine machine(nv);
    host::PrepareSetupMachine(machine);
    host::Boot boot(machine);
    if (mode == "entry") {
      std::vector<UINT8> copy(PackageBytes());
      size_t copied = PlainPackageCopy(copy.data());
      EFI_STATUS entry = boot.StartDriver();
      std::printf("entry status %llu, %zu package bytes\n", static_cast<unsigned long long>(entry), copied);
      status = entry == EFI_SUCCESS ? 0 : 1;
    } else if (mode == "config") {
      if (boot.StartDriver() != EFI_SUCCESS) return 1;
      std::vector<UINT8> driverServed(kSetupVarstoreCount), routingServed(kSetupVarstoreCount);
      int viaDriver = DriverConfigRoundTrip(boot, driverServed.data());
      int viaRouting = RoutingRoundTrip(boot, routingServed.data());
      int read = VariableReads(boot);
      std::printf("varstores: %d through the driver, %d through the routing protocol, %d read\n", viaDriver, viaRouting,
                  read);
      // The varstore numbers each side carried, for bench.py to compare.
      for (const auto &[side, served] : {std::pair{"driver", &driverServed}, std::pair{"routing", &routingServed}}) {
        std::printf("%s served:", side);
        for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
          if ((*served)[i]) std::printf(" %zu", static_cast<size_t>(i));
        }
        std::printf("\n");
      }
    } else if (mode == "fill") {
      if (boot.StartDriver() != EFI_SUCCESS) return 1;
      boot.SignalEndOfDxe();
      host::SignalSetupInfoReady(boot);
    } else {
      UINT32 lists = static_cast<UINT32>(std::stoul(argv[2]));
      AddForeignLists(boot, lists);
      std::printf("foreign bytes %zu\n", lists * ForeignPackageList(0).size());
      setupsim::ScriptFrontend frontend({}, 100, 31);
      std::unique_ptr<setupsim::SetupSession> session;
      bool reset = boot.RunUntilReset([&] {
        // The platform's set-up, the other drivers' lists among it, comes
        // before Setup and is not counted.
        boot.RunSetupSteps();
        FirstScreen(boot, frontend, session);
        status = DefaultsActions(boot);
      });
      session.reset();
      if (reset || !frontend.LastScreen()) status = 1;
    }
  }
  std::filesystem::remove(nv);
  return status;
}
