// Fuzz target: RouteConfig of every varstore over a variable of any size and
// content, in a machine booted once. The input names a varstore, the
// variable's size and bytes (size 0: absent), and one configuration element
// to route (offset, width and values); the browser's ExtractConfig of the
// varstore's layout comes first, as when a formset opens. The factory texts
// (FactoryConfig, BuildId) go on to the SMM side, which reads them as texts:
// nothing may crash, read outside a buffer or be left in the pool. The
// variable (and what the SMM side may change beside it) gets its value from
// before the input back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "driver/core/config_access.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "platform/host/boot.h"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/fuzz/core/saved_variable.h"
#include "tests/fuzz/core/started_machine.h"

namespace {

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

host::Boot &TheBoot() { return fuzz_support::StartedSetupMachine(); }

// Reads the input from the front; bytes past its end read as 0.
struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::vector<UINT8> Bytes(size_t n) {
    std::vector<UINT8> out(n, 0);
    for (size_t i = 0; i < n && at < size; ++i) out[i] = data[at++];
    return out;
  }
  std::vector<UINT8> Rest() { return Bytes(at < size ? size - at : 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  host::Boot &boot = TheBoot();
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  Reader input{data, size};
  const SetupVarstore &store = kSetupVarstores[input.Byte() % kSetupVarstoreCount];
  // Any size up to twice the layout and a few bytes more, odd ones included.
  size_t sizeSeed = input.Byte() | static_cast<size_t>(input.Byte()) << 8;
  size_t variableSize = sizeSeed % (2 * static_cast<size_t>(store.Size) + 8);
  std::vector<UINT8> content = input.Bytes(variableSize);
  uint8_t placement = input.Byte();
  std::vector<UINT8> values = input.Rest();

  fuzz_support::SavedVariable before = fuzz_support::SaveVariable(rt, store.Name, store.Guid);
  fuzz_support::SavedVariable tpm = fuzz_support::SaveVariable(rt, u"TpmOptions", &SetupVariableGuid);
  rt->SetVariable(store.Name, store.Guid, 0, 0, nullptr);
  if (!content.empty()) {
    rt->SetVariable(store.Name, store.Guid, before.Present ? before.Attributes : kNvBsRt, content.size(),
                    content.data());
  }

  FormsetPrivate &record = gDriver.Formsets[0];
  std::vector<UINT8> path = host::HiiPlatform::Of(boot)->DevicePathOf(record.DriverHandle);
  std::u16string header = host::BuildConfigHeader(*store.Guid, store.Name, path.data(), path.size());
  // The element: the whole layout from offset 0 (values repeated to fill
  // it), or the values alone at an offset up to a little past the layout.
  size_t offset = 0;
  std::vector<UINT8> element;
  if ((placement & 0x80) != 0 && !values.empty()) {
    element.resize(store.Size);
    for (size_t i = 0; i < element.size(); ++i) element[i] = values[i % values.size()];
  } else {
    offset = (placement & 0x7F) % (static_cast<size_t>(store.Size) + 8);
    element = values.empty() ? std::vector<UINT8>{0} : values;
  }

  size_t blocks = boot.GetPool().LiveBlocks();
  bool reset = boot.RunUntilReset([&] {
    std::u16string request = header + host::BuildRequestElement(0, store.Size);
    CHAR16 *progress = nullptr;
    CHAR16 *results = nullptr;
    SetupExtractConfig(&record.ConfigAccess, request.c_str(), &progress, &results);
    if (results != nullptr) boot.BootServices()->FreePool(results);
    std::u16string configuration = header + host::BuildRequestElement(offset, element.size()) + u"&VALUE=" +
                                   host::HexValue(element.data(), element.size());
    SetupRouteConfig(&record.ConfigAccess, configuration.c_str(), &progress);
  });
  if (reset) abort();  // a save does not reset the machine
  if (boot.GetPool().LiveBlocks() != blocks) {
    std::fprintf(stderr, "pool: %zu blocks before, %zu after\n", blocks, boot.GetPool().LiveBlocks());
    abort();
  }
  for (const std::string &error : boot.Errors()) {
    std::fprintf(stderr, "host firmware: %s\n", error.c_str());
    abort();
  }
  fuzz_support::RestoreVariable(rt, store.Name, store.Guid, before);
  fuzz_support::RestoreVariable(rt, u"TpmOptions", &SetupVariableGuid, tpm);
  return 0;
}
