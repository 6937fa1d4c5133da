// The handlers are plain functions (the registry passes no context), so
// they reach the state through the one pointer each install replaces.
#include "platform/components/setup_language/setup_language.h"

#include "content/question_ids.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/setup_ready_notify.h"
#include "uefi/global_variable.h"
#include "uefi/platform/callback_registry_protocol.h"

namespace platform {
namespace {

constexpr const CHAR8 *kLanguageTags[kSetupLanguageCount] = {
    "en-US", "de-DE", "es-ES", "it-IT", "fr-FR", "ja-JA", "pt-PT",
    "da-DA", "sv-SV", "nl-BE", "no-NO", "fi-FI", "zh-CN", "zh-TW",
};

// Present (one byte, 1) once the user has picked a language in Setup: from
// then on the language Setup saved is applied at every start.
constexpr CHAR16 kLanguageChosenName[] = u"SetupLanguageChosen";
constexpr UINT32 kPlatformLangAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN kSetupLanguageSize = 2;  // VO_SetupLanguage: language, keyboard layout

struct LanguageState {
  EFI_SYSTEM_TABLE *SystemTable;
  UINT8 KeyboardLayout;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
};

LanguageState *gLanguage = nullptr;

bool IsDefaultAction(EFI_BROWSER_ACTION action) { return action >= EFI_BROWSER_ACTION_DEFAULT_STANDARD; }

UINTN Length(const CHAR8 *text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Sets PlatformLang to the tag unless it holds it already.
EFI_STATUS SetPlatformLanguage(EFI_RUNTIME_SERVICES *rt, const CHAR8 *tag) {
  const UINTN size = Length(tag) + 1;
  CHAR8 current[16] = {};
  UINTN got = sizeof current;
  if (rt->GetVariable(u"PlatformLang", &EFI_GLOBAL_VARIABLE, nullptr, &got, current) == EFI_SUCCESS && got == size) {
    UINTN i = 0;
    while (i < size && current[i] == tag[i]) ++i;
    if (i == size) return EFI_SUCCESS;
  }
  return rt->SetVariable(u"PlatformLang", &EFI_GLOBAL_VARIABLE, kPlatformLangAttributes, size, tag);
}

// VO_SetupLanguage as Setup saved it; false when it cannot be read whole.
bool ReadSavedSetupLanguage(EFI_RUNTIME_SERVICES *rt, UINT8 *bytes) {
  UINTN size = kSetupLanguageSize;
  return rt->GetVariable(u"VO_SetupLanguage", &kSetupVariableGuid, nullptr, &size, bytes) == EFI_SUCCESS &&
         size == kSetupLanguageSize;
}

bool LanguageChosen(EFI_RUNTIME_SERVICES *rt) {
  UINT8 chosen = 0;
  UINTN size = sizeof chosen;
  return rt->GetVariable(kLanguageChosenName, &kPlatformStateGuid, nullptr, &size, &chosen) == EFI_SUCCESS &&
         chosen == 1;
}

UINT8 PickedOption(const HandlerArgs *args, bool *valid) {
  *valid = args->Value != nullptr && args->Type == EFI_IFR_TYPE_NUM_SIZE_8;
  return *valid ? args->Value->u8 : 0;
}

EFI_STATUS EFIAPI SelectLanguage(HandlerArgs *Args) {
  LanguageState *state = gLanguage;
  if (Args == nullptr || Args->QuestionId != question_id::kSelectLanguage || state == nullptr) return EFI_SUCCESS;
  if (IsDefaultAction(Args->Action)) return EFI_UNSUPPORTED;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGED) return EFI_SUCCESS;
  bool valid = false;
  const UINT8 option = PickedOption(Args, &valid);
  if (!valid || option >= kSetupLanguageCount) return EFI_SUCCESS;
  EFI_RUNTIME_SERVICES *rt = state->SystemTable->RuntimeServices;
  UINT8 chosen = 1;
  rt->SetVariable(kLanguageChosenName, &kPlatformStateGuid, kPlatformStateAttributes, sizeof chosen, &chosen);
  return SetPlatformLanguage(rt, kLanguageTags[option]);
}

EFI_STATUS EFIAPI SelectKeyboardLayout(HandlerArgs *Args) {
  LanguageState *state = gLanguage;
  if (Args == nullptr || Args->QuestionId != question_id::kSelectKeyboardLayout || state == nullptr) return EFI_SUCCESS;
  if (IsDefaultAction(Args->Action)) return EFI_UNSUPPORTED;
  if (Args->Action != EFI_BROWSER_ACTION_SUBMITTED) return EFI_SUCCESS;
  UINT8 saved[kSetupLanguageSize];
  if (ReadSavedSetupLanguage(state->SystemTable->RuntimeServices, saved) && saved[1] < kSetupLanguageCount) {
    state->KeyboardLayout = saved[1];
  }
  return EFI_SUCCESS;
}

// Setup is about to be used: the handlers join the registry, once.
VOID EFIAPI RegisterHandlers(EFI_EVENT Event, VOID *Context) {
  auto *state = static_cast<LanguageState *>(Context);
  EFI_BOOT_SERVICES *bs = state->SystemTable->BootServices;
  VOID *interface = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr, &interface)) || interface == nullptr) {
    return;
  }
  auto *registry = static_cast<CallbackRegistryProtocol *>(interface);
  registry->RegisterQuestionHandler(question_id::kSelectLanguage, SelectLanguage);
  registry->RegisterQuestionHandler(question_id::kSelectKeyboardLayout, SelectKeyboardLayout);
  bs->CloseEvent(Event);
}

}  // namespace

UINT8 ActiveKeyboardLayout() { return gLanguage != nullptr ? gLanguage->KeyboardLayout : 0; }

EFI_STATUS InstallSetupLanguage(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *state = static_cast<LanguageState *>(AllocateZeroed(bs, sizeof(LanguageState)));
  if (state == nullptr) return EFI_OUT_OF_RESOURCES;
  state->SystemTable = SystemTable;
  EFI_STATUS status =
      NotifyOnSetupInfoReady(bs, RegisterHandlers, state, &state->ReadyEvent, &state->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(state);
    return status;
  }

  EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
  UINT8 saved[kSetupLanguageSize];
  if (ReadSavedSetupLanguage(rt, saved)) {
    if (saved[1] < kSetupLanguageCount) state->KeyboardLayout = saved[1];
    if (LanguageChosen(rt) && saved[0] < kSetupLanguageCount) SetPlatformLanguage(rt, kLanguageTags[saved[0]]);
  }
  gLanguage = state;
  return EFI_SUCCESS;
}

}  // namespace platform
