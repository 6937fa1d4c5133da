#include "platform/components/secure_boot/secure_boot.h"

#include "content/question_ids.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/setup_ready_notify.h"
#include "uefi/global_variable.h"
#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/protocol/simple_text.h"

namespace platform {
namespace {

constexpr CHAR16 kRecordName[] = u"SecureBootState";
constexpr CHAR16 kFlagsName[] = u"SecurtiyMemFlags";
constexpr UINTN kFlagsSize = 9;
constexpr UINT32 kVolatileFlags = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN kModeByte = 2;
constexpr UINTN kClearByte = 3;
constexpr UINTN kImportByte = 4;
constexpr UINTN kResetByte = 5;
constexpr UINTN kNoKeysByte = 6;
constexpr UINT8 kModeSecureBootOn = 1;
constexpr UINT8 kModeSecureBootOff = 2;  // "Legacy Support Disable and Secure Boot Disable"
constexpr UINT8 kModeCount = 3;

// The interactive questions of the form: "Import Custom Secure Boot keys",
// "Clear Secure Boot keys", "Reset Secure Boot keys to factory defaults".
constexpr UINT16 kKeyQuestions[] = {question_id::kImportCustomSecureBootKeys, question_id::kClearSecureBootKeys,
                                    question_id::kResetSecureBootKeys};

struct SecureBootState {
  EFI_SYSTEM_TABLE *SystemTable;
  const SecureBootKeyStore *Keys;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
  BOOLEAN HandlersRegistered;
  BOOLEAN StartDone;  // the key actions of this start are carried out
  BOOLEAN Simulates;  // no firmware Secure Boot: SecureBoot/SetupMode come from the record
};

SecureBootState *gSecureBoot = nullptr;

bool ReadFlags(EFI_RUNTIME_SERVICES *rt, UINT8 *flags) {
  UINTN size = kFlagsSize;
  return rt->GetVariable(kFlagsName, &kSetupVariableGuid, nullptr, &size, flags) == EFI_SUCCESS && size == kFlagsSize;
}

EFI_STATUS WriteRecord(EFI_RUNTIME_SERVICES *rt, const SecureBootRecord &record) {
  return rt->SetVariable(kRecordName, &kPlatformStateGuid, kPlatformStateAttributes, sizeof record, &record);
}

bool IsKeyQuestion(UINT16 id) {
  for (UINT16 q : kKeyQuestions) {
    if (q == id) return true;
  }
  return false;
}

// After a save: the saved bytes become the record (one write per save,
// however many questions the browser reports).
EFI_STATUS EFIAPI KeepSavedChoice(HandlerArgs *Args) {
  SecureBootState *state = gSecureBoot;
  if (Args == nullptr || state == nullptr || !IsKeyQuestion(Args->QuestionId)) return EFI_SUCCESS;
  if (Args->Action >= EFI_BROWSER_ACTION_DEFAULT_STANDARD) return EFI_UNSUPPORTED;
  if (Args->Action != EFI_BROWSER_ACTION_SUBMITTED) return EFI_SUCCESS;
  EFI_RUNTIME_SERVICES *rt = state->SystemTable->RuntimeServices;
  UINT8 flags[kFlagsSize];
  if (!ReadFlags(rt, flags)) return EFI_SUCCESS;
  SecureBootRecord stored{};
  const bool exists = ReadSecureBootRecord(rt, &stored);
  SecureBootRecord saved = stored;
  if (flags[kModeByte] < kModeCount) saved.Mode = flags[kModeByte];
  saved.Requested = static_cast<UINT8>((flags[kClearByte] != 0 ? kSecureBootKeyClear : 0) |
                                       (flags[kImportByte] != 0 ? kSecureBootKeyImportCustom : 0) |
                                       (flags[kResetByte] != 0 ? kSecureBootKeyResetFactory : 0));
  if (exists && stored.Mode == saved.Mode && stored.Requested == saved.Requested) return EFI_SUCCESS;
  WriteRecord(rt, saved);
  return EFI_SUCCESS;
}

VOID Report(EFI_SYSTEM_TABLE *st, const CHAR16 *line) {
  if (st->ConOut != nullptr) st->ConOut->OutputString(st->ConOut, line);
}

VOID ReportFailure(EFI_SYSTEM_TABLE *st, const CHAR16 *what, EFI_STATUS status) {
  Report(st, what);
  CHAR16 digits[] = u" (status 0x00)\r\n";
  const UINT8 code = static_cast<UINT8>(status & 0xFF);
  digits[11] = u"0123456789ABCDEF"[code >> 4];
  digits[12] = u"0123456789ABCDEF"[code & 0xF];
  Report(st, digits);
}

// The key actions asked for, carried out on the firmware's databases;
// true when any of them changed them. An action that fails is reported and
// taken off the request, the record keeps what the firmware has.
bool ApplyToFirmware(EFI_SYSTEM_TABLE *st, const SecureBootKeyStore *keys, SecureBootRecord *record) {
  struct Action {
    UINT8 Bit;
    const CHAR16 *Failed;
  };
  static const Action kActions[] = {
      {kSecureBootKeyClear, u"Secure Boot keys could not be cleared"},
      {kSecureBootKeyImportCustom, u"Custom Secure Boot keys could not be imported"},
      {kSecureBootKeyResetFactory, u"Secure Boot keys could not be reset to factory defaults"},
  };
  bool changed = false;
  for (const Action &a : kActions) {
    if ((record->Requested & a.Bit) == 0) continue;
    const EFI_STATUS status = keys->Apply(keys->Context, a.Bit);
    if (status == EFI_ALREADY_STARTED) continue;  // done, nothing to change
    if (EFI_ERROR(status)) {
      ReportFailure(st, a.Failed, status);
      record->Requested = static_cast<UINT8>(record->Requested & ~a.Bit);
    } else {
      changed = true;
    }
  }
  return changed;
}

// The key actions asked for, carried out and reported; the record keeps
// what was done.
VOID CarryOutKeyActions(EFI_SYSTEM_TABLE *st, SecureBootRecord *record) {
  record->Done = record->Requested;
  if (record->Requested & kSecureBootKeyClear) {
    record->NoKeys = 1;
    if (record->Mode == kModeSecureBootOn) record->Mode = kModeSecureBootOff;
    Report(st, u"Secure Boot keys cleared.\r\n");
  }
  if (record->Requested & kSecureBootKeyImportCustom) {
    record->NoKeys = 0;
    if (record->Mode == kModeSecureBootOn) record->Mode = kModeSecureBootOff;
    Report(st, u"Custom Secure Boot keys imported.\r\n");
  }
  if (record->Requested & kSecureBootKeyResetFactory) {
    record->NoKeys = 0;
    Report(st, u"Secure Boot keys reset to factory defaults.\r\n");
  }
  record->Requested = 0;
}

// Where the firmware has no Secure Boot of its own (the host), the machine
// still reports its simulated state as firmware does: SetupMode is 1 while
// no keys are enrolled, SecureBoot 1 while images would be verified (the
// choice is "Secure Boot on" and keys are enrolled). Volatile, as the
// firmware's are, so each start publishes them again.
VOID PublishSimulatedState(EFI_RUNTIME_SERVICES *rt, const SecureBootRecord &record) {
  UINT8 setupMode = record.NoKeys != 0 ? 1 : 0;
  UINT8 secureBoot = record.Mode == kModeSecureBootOn && setupMode == 0 ? 1 : 0;
  EFI_GUID global = EFI_GLOBAL_VARIABLE;
  rt->SetVariable(u"SetupMode", &global, kVolatileFlags, sizeof setupMode, &setupMode);
  rt->SetVariable(u"SecureBoot", &global, kVolatileFlags, sizeof secureBoot, &secureBoot);
}

// Sets byte 0 of a one-byte Setup varstore that exists, when it differs.
VOID PutSetupByte(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINT8 value) {
  UINT8 stored = 0;
  UINTN size = sizeof stored;
  UINT32 attributes = 0;
  if (rt->GetVariable(name, &kSetupVariableGuid, &attributes, &size, &stored) != EFI_SUCCESS || size != 1 ||
      stored == value) {
    return;
  }
  rt->SetVariable(name, &kSetupVariableGuid, attributes, sizeof value, &value);
}

// "Enable MS UEFI CA key" in the simulated db: the saved choice is in force
// at the start while keys are enrolled (a db without keys holds nothing).
// The machine can take either choice, so the entry is open, and it shows
// what the db holds (after a clear: off, until chosen again).
VOID ApplySimulatedUefiCa(EFI_RUNTIME_SERVICES *rt, const SecureBootRecord &record) {
  UINT8 choice = 0;
  UINTN size = sizeof choice;
  if (rt->GetVariable(u"UefiCAState", &kSetupVariableGuid, nullptr, &size, &choice) != EFI_SUCCESS || size != 1) {
    choice = 0;
  }
  UINT8 enrolled = record.NoKeys == 0 && choice != 0 ? 1 : 0;
  // Worked out again at every start: volatile, no write of the NV store.
  rt->SetVariable(u"UefiCaKeyEnrolled", &kPlatformStateGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof enrolled,
                  &enrolled);
  PutSetupByte(rt, u"UefiCAState", enrolled);
  PutSetupByte(rt, u"UefiCaAllowDisable", 1);
}

// Setup is about to be used: the handlers join the registry, once.
VOID RegisterHandlers(SecureBootState *state) {
  if (state->HandlersRegistered) return;
  VOID *interface = nullptr;
  if (EFI_ERROR(
          state->SystemTable->BootServices->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr, &interface)) ||
      interface == nullptr) {
    return;
  }
  auto *registry = static_cast<CallbackRegistryProtocol *>(interface);
  for (UINT16 q : kKeyQuestions) registry->RegisterQuestionHandler(q, KeepSavedChoice);
  state->HandlersRegistered = TRUE;
}

// The firmware's own report: SecureBoot is 1 while it verifies images.
bool FirmwareSecureBootOn(EFI_RUNTIME_SERVICES *rt) {
  UINT8 value = 0;
  UINTN size = sizeof value;
  return rt->GetVariable(u"SecureBoot", &EFI_GLOBAL_VARIABLE, nullptr, &size, &value) == EFI_SUCCESS && value == 1;
}

VOID EFIAPI OnSetupInfoReady(EFI_EVENT, VOID *Context) {
  auto *state = static_cast<SecureBootState *>(Context);
  RegisterHandlers(state);
  EFI_RUNTIME_SERVICES *rt = state->SystemTable->RuntimeServices;
  SecureBootRecord record{};
  if (!ReadSecureBootRecord(rt, &record)) {
    // Nothing saved yet: with the firmware's keys the form starts from the
    // firmware's state, else from the driver's defaults.
    if (state->Keys == nullptr) {
      if (!state->StartDone && state->Simulates) ApplySimulatedUefiCa(rt, record);
      state->StartDone = TRUE;
      return;
    }
    record.Mode = FirmwareSecureBootOn(rt) ? kModeSecureBootOn : kModeCount;
  }
  if (state->Keys != nullptr) record.NoKeys = state->Keys->HasKeys(state->Keys->Context) ? 0 : 1;
  // The key actions belong to the start: the first notification of a boot
  // carries them out, later ones only give the bytes back.
  if (!state->StartDone && (record.Requested != 0 || record.Done != 0)) {
    CarryOutKeyActions(state->SystemTable, &record);
    WriteRecord(rt, record);
    if (state->Simulates) PublishSimulatedState(rt, record);
  }
  if (!state->StartDone && state->Simulates) ApplySimulatedUefiCa(rt, record);
  state->StartDone = TRUE;
  UINT8 flags[kFlagsSize] = {};
  if (!ReadFlags(rt, flags)) return;  // the driver has not written its flags
  if (record.Mode != kModeCount) flags[kModeByte] = record.Mode < kModeCount ? record.Mode : 0;
  flags[kNoKeysByte] = record.NoKeys != 0 ? 1 : 0;
  flags[kClearByte] = flags[kImportByte] = flags[kResetByte] = 0;
  rt->SetVariable(kFlagsName, &kSetupVariableGuid, kVolatileFlags, sizeof flags, flags);
}

// The start with the firmware's own keys: the key actions asked for and the
// saved choice go to the firmware before anything else; true when the
// firmware's state changed (it takes effect at the next start).
bool ApplyAtStart(SecureBootState *state) {
  EFI_SYSTEM_TABLE *st = state->SystemTable;
  const SecureBootKeyStore *keys = state->Keys;
  SecureBootRecord record{};
  if (!ReadSecureBootRecord(st->RuntimeServices, &record)) return false;
  bool changed = false;
  if (record.Requested != 0) {
    changed = ApplyToFirmware(st, keys, &record);
    CarryOutKeyActions(st, &record);
  }
  record.NoKeys = keys->HasKeys(keys->Context) ? 0 : 1;
  // Secure Boot is on where it was chosen and keys are enrolled to check
  // images against; a choice the firmware cannot follow is left as saved.
  const BOOLEAN enable = record.Mode == kModeSecureBootOn && record.NoKeys == 0;
  if (keys->SetEnabled(keys->Context, enable) == EFI_SUCCESS) changed = true;
  WriteRecord(st->RuntimeServices, record);
  state->StartDone = TRUE;
  return changed;
}

}  // namespace

bool ReadSecureBootRecord(EFI_RUNTIME_SERVICES *RuntimeServices, SecureBootRecord *Record) {
  SecureBootRecord record{};
  UINTN size = sizeof record;
  if (RuntimeServices->GetVariable(kRecordName, &kPlatformStateGuid, nullptr, &size, &record) != EFI_SUCCESS ||
      size != sizeof record) {
    return false;
  }
  *Record = record;
  return true;
}

EFI_STATUS InstallSecureBootState(EFI_SYSTEM_TABLE *SystemTable) {
  return InstallSecureBootStateWithKeys(SystemTable, nullptr);
}

EFI_STATUS InstallSecureBootStateWithKeys(EFI_SYSTEM_TABLE *SystemTable, const SecureBootKeyStore *Keys) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *state = static_cast<SecureBootState *>(AllocateZeroed(bs, sizeof(SecureBootState)));
  if (state == nullptr) return EFI_OUT_OF_RESOURCES;
  state->SystemTable = SystemTable;
  state->Keys = Keys;

  EFI_STATUS status =
      NotifyOnSetupInfoReady(bs, OnSetupInfoReady, state, &state->ReadyEvent, &state->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(state);
    return status;
  }
  gSecureBoot = state;
  if (Keys == nullptr) {
    EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
    UINT8 probe = 0;
    UINTN size = sizeof probe;
    EFI_GUID global = EFI_GLOBAL_VARIABLE;
    state->Simulates = rt->GetVariable(u"SetupMode", &global, nullptr, &size, &probe) == EFI_NOT_FOUND;
    SecureBootRecord record{};  // nothing saved yet: factory keys, Secure Boot off
    ReadSecureBootRecord(rt, &record);
    if (state->Simulates) PublishSimulatedState(rt, record);
  }
  if (Keys != nullptr && ApplyAtStart(state)) {
    Report(SystemTable, u"Secure Boot settings changed: restarting.\r\n");
    SystemTable->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
  return EFI_SUCCESS;
}

}  // namespace platform
