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
//                         the same bytes through the routing protocol alone.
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
#include "platform/host/boot.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/machine.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "tests/support/config_header.h"

namespace {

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

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "entry" && mode != "config") {
    std::fprintf(stderr, "usage: bench_driver entry|config\n");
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
    } else {
      if (boot.StartDriver() != EFI_SUCCESS) return 1;
      std::vector<UINT8> driverServed(kSetupVarstoreCount), routingServed(kSetupVarstoreCount);
      int viaDriver = DriverConfigRoundTrip(boot, driverServed.data());
      int viaRouting = RoutingRoundTrip(boot, routingServed.data());
      std::printf("varstores: %d through the driver, %d through the routing protocol\n", viaDriver, viaRouting);
      // The varstore numbers each side carried, for bench.py to compare.
      for (const auto &[side, served] : {std::pair{"driver", &driverServed}, std::pair{"routing", &routingServed}}) {
        std::printf("%s served:", side);
        for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
          if ((*served)[i]) std::printf(" %zu", static_cast<size_t>(i));
        }
        std::printf("\n");
      }
    }
  }
  std::filesystem::remove(nv);
  return status;
}
