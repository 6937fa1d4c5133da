#include "platform/components/secure_boot/secure_boot.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/platform/setup_info_ready_protocol.h"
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
constexpr UINT16 kKeyQuestions[] = {0x3019, 0x201a, 0x201b};

struct SecureBootState {
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
  BOOLEAN HandlersRegistered;
  BOOLEAN StartDone;  // the key actions of this start are carried out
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

// Setup is about to be used: the handlers join the registry, once.
VOID RegisterHandlers(SecureBootState *state) {
  if (state->HandlersRegistered) return;
  VOID *interface = nullptr;
  if (EFI_ERROR(state->SystemTable->BootServices->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr,
                                                                 &interface)) ||
      interface == nullptr) {
    return;
  }
  auto *registry = static_cast<CallbackRegistryProtocol *>(interface);
  for (UINT16 q : kKeyQuestions) registry->RegisterQuestionHandler(q, KeepSavedChoice);
  state->HandlersRegistered = TRUE;
}

VOID EFIAPI OnSetupInfoReady(EFI_EVENT, VOID *Context) {
  auto *state = static_cast<SecureBootState *>(Context);
  RegisterHandlers(state);
  EFI_RUNTIME_SERVICES *rt = state->SystemTable->RuntimeServices;
  SecureBootRecord record{};
  if (!ReadSecureBootRecord(rt, &record)) return;
  // The key actions belong to the start: the first notification of a boot
  // carries them out, later ones only give the bytes back.
  if (!state->StartDone && (record.Requested != 0 || record.Done != 0)) {
    CarryOutKeyActions(state->SystemTable, &record);
    WriteRecord(rt, record);
  }
  state->StartDone = TRUE;
  UINT8 flags[kFlagsSize] = {};
  if (!ReadFlags(rt, flags)) return;  // the driver has not written its flags
  flags[kModeByte] = record.Mode < kModeCount ? record.Mode : 0;
  flags[kNoKeysByte] = record.NoKeys != 0 ? 1 : 0;
  flags[kClearByte] = flags[kImportByte] = flags[kResetByte] = 0;
  rt->SetVariable(kFlagsName, &kSetupVariableGuid, kVolatileFlags, sizeof flags, flags);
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
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *state = static_cast<SecureBootState *>(AllocateZeroed(bs, sizeof(SecureBootState)));
  if (state == nullptr) return EFI_OUT_OF_RESOURCES;
  state->SystemTable = SystemTable;

  EFI_STATUS status = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnSetupInfoReady, state, &state->ReadyEvent);
  if (!EFI_ERROR(status)) {
    status = bs->RegisterProtocolNotify(&kSetupInfoReadyProtocolGuid, state->ReadyEvent, &state->ReadyRegistration);
    if (EFI_ERROR(status)) bs->CloseEvent(state->ReadyEvent);
  }
  if (EFI_ERROR(status)) {
    bs->FreePool(state);
    return status;
  }
  gSecureBoot = state;
  return EFI_SUCCESS;
}

}  // namespace platform
