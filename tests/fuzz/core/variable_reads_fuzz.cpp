// Fuzz target: one variable of any size and content, read by the driver code
// that reads it, in a machine booted once. The input is a selector byte (a
// flag variable the driver reads by name, or a setting varstore) and then
// the variable's content; no content leaves the variable absent. Each input
// runs only the readers of its variable, so many more inputs run than in
// odd_variables (which boots a whole machine per input); afterwards the
// variable gets its value from before the input back. Nothing may crash,
// read outside a buffer or be left in the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/base/pool.h"
#include "driver/content/setup_variables.h"
#include "driver/core/config_access.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/setup_flags.h"
#include "driver/hii/hii_string.h"
#include "driver/info/system_information.h"
#include "driver/security/administrator_check.h"
#include "driver/security/audio_alert.h"
#include "driver/security/password_dialogs.h"
#include "platform/host/boot.h"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/fuzz/core/saved_variable.h"
#include "tests/fuzz/core/started_machine.h"
#include "tests/fuzz/core/variable_selector.h"
#include "uefi/platform/info_string_service_protocol.h"

namespace {

constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

enum class Reader { Language, SetupFlags, Fill, SmcInProgress, AudioAlert, TextMode, SecurityOptions };

struct FlagVariable {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
  Reader ReadBy;
};

// The variables the driver reads by name rather than through a varstore.
const FlagVariable kFlagVariables[] = {
    {u"PlatformLang", &kGlobalVariableGuid, Reader::Language},
    {u"HddOptions", &SetupVariableGuid, Reader::SetupFlags},
    {u"PlatformSupport", &SetupVariableGuid, Reader::SetupFlags},
    {u"SetupMemFlags", &SetupVariableGuid, Reader::Fill},
    {u"SmcInProgress", &SetupVariableGuid, Reader::SmcInProgress},
    {u"VO_AudioAlert", &SetupVariableGuid, Reader::AudioAlert},
    {u"VO_IsTextModeUefiDriver", &SetupVariableGuid, Reader::TextMode},
    {u"VO_SecurityOptions", &SetupVariableGuid, Reader::SecurityOptions},
    {u"VO_TAGS", &SetupVariableGuid, Reader::Fill},
    {u"VoCpuFlags", &SetupVariableGuid, Reader::Fill},
    {u"BiosInstallDate", &SetupVariableGuid, Reader::Fill},
    {u"BornOnDate", &TheftRecoveryVariableGuid, Reader::Fill},
    {u"BuildId", &FactoryVariableGuid, Reader::Fill},
    {u"FactoryConfig", &FactoryVariableGuid, Reader::Fill},
};
constexpr size_t kFlagCount = sizeof(kFlagVariables) / sizeof(kFlagVariables[0]);

// The policy list is walked line by line, as a dialog would draw it.
EFI_STATUS EFIAPI ShowMessageList(const CHAR16 *title, UINT8 count, CHAR16 **lines, UINT8, CHAR16 **, UINT16, UINT64) {
  for (UINT8 i = 0; i < count; ++i) {
    if (lines == nullptr || lines[i] == nullptr) abort();
    for (const CHAR16 *c = lines[i]; *c != 0; ++c) {}
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReadPassword(const CHAR16 *, UINT8, CHAR16 **, UINT8, UINT16, UINT16 *length, CHAR16 **text) {
  *length = 0;
  *text = nullptr;
  return EFI_ABORTED;
}
PasswordDialogProtocol gPolicyDialog = {ReadPassword, ShowMessageList};

// One machine for the whole run, the driver started in it.
host::Boot &TheBoot() {
  static host::Boot *boot = [] {
    host::Boot *b = &fuzz_support::StartedSetupMachine();
    // The first callback registers the question handlers for good: done
    // here, so that each input finds the pool as it leaves it.
    EFI_IFR_TYPE_VALUE value = {};
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    FormsetPrivate &record = gDriver.Formsets[0];
    record.ConfigAccess.Callback(&record.ConfigAccess, EFI_BROWSER_ACTION_RETRIEVE, 0xFFFF, EFI_IFR_TYPE_UNDEFINED,
                                 &value, &request);
    return b;
  }();
  return *boot;
}

void RunFill(host::Boot &boot) {
  EFI_EVENT event = nullptr;
  if (boot.BootServices()->CreateEvent(0, 0, nullptr, nullptr, &event) != EFI_SUCCESS) abort();
  FillSystemInformation(event, nullptr);  // closes the event
}

void RunReader(host::Boot &boot, Reader reader) {
  switch (reader) {
    case Reader::Language: {
      CHAR16 *text = GetDisplayString(gDriver.Formsets[0].HiiHandle, 1);
      PoolFree(text);
      break;
    }
    case Reader::SetupFlags:
      InitializeSetupFlags();
      RunFill(boot);
      break;
    case Reader::Fill: RunFill(boot); break;
    case Reader::SmcInProgress: {
      UINT8 value = 0;
      ReadSmcInProgress(&value);
      break;
    }
    case Reader::AudioAlert:
      // The settings are read once per boot and kept: dropped again here,
      // so that the next input is read afresh.
      SignalAccepted();
      SignalRejected();
      PoolFreeAndClear(&gDriver.AudioAlertSettings);
      gDriver.AudioAlertSettingsSize = 0;
      break;
    case Reader::TextMode: {
      EFI_IFR_TYPE_VALUE value = {};
      EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
      FormsetPrivate &record = gDriver.Formsets[0];
      record.ConfigAccess.Callback(&record.ConfigAccess, EFI_BROWSER_ACTION_RETRIEVE, 0xFFFF, EFI_IFR_TYPE_UNDEFINED,
                                   &value, &request);
      break;
    }
    case Reader::SecurityOptions: ShowPasswordPolicy(&gPolicyDialog); break;
  }
}

// The whole varstore and its declared bytes asked for, and the answer routed
// back: ExtractConfig reads the variable, RouteConfig writes it.
void RunVarstore(host::Boot &boot, const SetupVarstore &store) {
  FormsetPrivate &record = gDriver.Formsets[0];
  std::vector<UINT8> path = host::HiiPlatform::Of(boot)->DevicePathOf(record.DriverHandle);
  std::u16string header = host::BuildConfigHeader(*store.Guid, store.Name, path.data(), path.size());
  for (const std::u16string &request : {header, header + host::BuildRequestElement(0, store.Size)}) {
    CHAR16 *progress = nullptr;
    CHAR16 *results = nullptr;
    EFI_STATUS status = SetupExtractConfig(&record.ConfigAccess, request.c_str(), &progress, &results);
    if (status == EFI_SUCCESS && results != nullptr) {
      CHAR16 *routed = nullptr;
      SetupRouteConfig(&record.ConfigAccess, results, &routed);
    }
    if (results != nullptr) boot.BootServices()->FreePool(results);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  host::Boot &boot = TheBoot();
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  fuzz_support::SelectedVariable variable = fuzz_support::SelectVariable(kFlagVariables, data[0]);
  const size_t selector = variable.Index;
  const CHAR16 *name = variable.Name;
  const EFI_GUID *guid = variable.Guid;
  // InitializeSetupFlags rewrites these; they get their values back too.
  fuzz_support::SavedVariable before = fuzz_support::SaveVariable(rt, name, guid);
  fuzz_support::SavedVariable support = fuzz_support::SaveVariable(rt, u"PlatformSupport", &SetupVariableGuid);
  fuzz_support::SavedVariable memFlags = fuzz_support::SaveVariable(rt, u"SetupMemFlags", &SetupVariableGuid);

  std::vector<UINT8> content(data + 1, data + size);
  rt->SetVariable(name, guid, kNvBsRt, content.size(), content.empty() ? nullptr : content.data());

  size_t blocks = boot.GetPool().LiveBlocks();
  bool reset = boot.RunUntilReset([&] {
    if (selector < kFlagCount) {
      RunReader(boot, kFlagVariables[selector].ReadBy);
    } else {
      RunVarstore(boot, kSetupVarstores[selector - kFlagCount]);
    }
  });
  if (reset) abort();  // no reader resets the machine
  if (boot.GetPool().LiveBlocks() != blocks) {
    std::fprintf(stderr, "pool: %zu blocks before, %zu after\n", blocks, boot.GetPool().LiveBlocks());
    abort();
  }
  for (const std::string &error : boot.Errors()) {
    std::fprintf(stderr, "host firmware: %s\n", error.c_str());
    abort();
  }

  fuzz_support::RestoreVariable(rt, name, guid, before);
  fuzz_support::RestoreVariable(rt, u"PlatformSupport", &SetupVariableGuid, support);
  fuzz_support::RestoreVariable(rt, u"SetupMemFlags", &SetupVariableGuid, memFlags);
  return 0;
}
