// Fuzz target: variables of any size and content where the driver reads
// them at start, in the System Information fill and in the forms' question
// handlers. The input is a series of
//   selector, size (2 bytes, little-endian), size bytes of content
// where the selector picks a setting varstore or a flag variable the driver
// reads directly. Each input boots a fresh default machine, writes those
// variables, starts the driver, gives the ready signal and the end of DXE,
// then opens every formset in the host browser (loading its stores and
// calling the handlers of its first form). Nothing may crash, read outside a
// buffer or be left in the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/host/boot.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "platform/host/machine.h"
#include "platform/host/profile/profile_setup.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "tests/fuzz/core/light_info_service.h"
#include "tests/fuzz/core/variable_selector.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/platform/info_string_service_protocol.h"

namespace {

constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

struct FlagVariable {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};

// The variables the driver reads by name rather than through a varstore.
const FlagVariable kFlagVariables[] = {
    {u"PlatformLang", &kGlobalVariableGuid},     {u"TpmOptions", &SetupVariableGuid},
    {u"HddOptions", &SetupVariableGuid},         {u"PlatformSupport", &SetupVariableGuid},
    {u"SetupMemFlags", &SetupVariableGuid},      {u"SmcInProgress", &SetupVariableGuid},
    {u"VO_AudioAlert", &SetupVariableGuid},      {u"VO_IsTextModeUefiDriver", &SetupVariableGuid},
    {u"VO_SecurityOptions", &SetupVariableGuid}, {u"VO_TAGS", &SetupVariableGuid},
    {u"VoCpuFlags", &SetupVariableGuid},         {u"BiosInstallDate", &SetupVariableGuid},
    {u"BornOnDate", &TheftRecoveryVariableGuid}, {u"BuildId", &FactoryVariableGuid},
    {u"FactoryConfig", &FactoryVariableGuid},
};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

void WriteVariables(host::Boot &boot, const uint8_t *data, size_t size) {
  size_t at = 0;
  while (at + 3 <= size) {
    fuzz_support::SelectedVariable variable = fuzz_support::SelectVariable(kFlagVariables, data[at]);
    size_t length = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (length > size - at) length = size - at;
    // Size 0 deletes the variable: absent is one of the odd cases too.
    boot.RuntimeServices()->SetVariable(variable.Name, variable.Guid, kNvBsRt, length,
                                        length == 0 ? nullptr : const_cast<uint8_t *>(data + at));
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  host::Machine machine("");
  host::PrepareSetupMachine(machine);
  {
    host::Boot boot(machine);
    boot.RunSetupSteps();
    WriteVariables(boot, data, size);
    boot.RunUntilReset([&] {
      if (boot.StartDriver() != EFI_SUCCESS) return;
      fuzz_support::UseLightInfoService(boot);
      host::SignalSetupInfoReady(boot);
      boot.SignalEndOfDxe();
      FormsetHandleProtocol *formsets = nullptr;
      if (boot.BootServices()->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr,
                                              reinterpret_cast<VOID **>(&formsets)) != EFI_SUCCESS) {
        abort();
      }
      host::FormBrowser &browser = host::HiiPlatform::Of(boot)->Browser();
      for (const FormPackage &package : kFormPackages) {
        EFI_HII_HANDLE handle = formsets->GetFormsetHiiHandle(package.FormsetGuid);
        if (handle == nullptr) abort();
        if (browser.Open(handle) == EFI_SUCCESS) {
          browser.Render();
          browser.Exit();
        }
      }
    });
    for (const std::string &error : boot.Errors()) {
      std::fprintf(stderr, "host firmware: %s\n", error.c_str());
      abort();
    }
  }
  return 0;
}
