#include "driver/core/callback.h"

#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/core/pending_changes.h"
#include "driver/core/question_table.h"

namespace {

CallbackRegistryProtocol *LocateRegistry() {
  return static_cast<CallbackRegistryProtocol *>(LocateInterface(&kCallbackRegistryProtocolGuid));
}

// Registers the question table once, at the first callback after the
// registry exists.
VOID RegisterQuestionHandlers() {
  if (gDriver.QuestionHandlersRegistered) return;
  CallbackRegistryProtocol *registry = LocateRegistry();
  if (registry == nullptr) return;
  gDriver.QuestionHandlersRegistered = 1;
  for (const QuestionHandlerEntry &row : kQuestionHandlers) {
    registry->RegisterQuestionHandler(static_cast<UINTN>(row.QuestionId), row.Handler);
  }
}

// The default actions (F9 and the browser's other default stores).
BOOLEAN DefaultAction(EFI_BROWSER_ACTION action) { return action >= EFI_BROWSER_ACTION_DEFAULT_STANDARD; }

BOOLEAN TextModeUefiDriver() {
  UINT8 value = 0;
  UINTN size = sizeof(value);
  EFI_STATUS status =
      gServices.RuntimeServices->GetVariable(u"VO_IsTextModeUefiDriver", &SetupVariableGuid, nullptr, &size, &value);
  return status == EFI_SUCCESS && value != 0;
}

}  // namespace

EFI_STATUS EFIAPI SetupCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  RegisterQuestionHandlers();
  PendingChangesBeforeCallback(Action);
  if (TextModeUefiDriver()) return EFI_UNSUPPORTED;

  HandlerArgs args;
  MemZero(&args, sizeof(args));
  args.This = const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This);
  args.Action = Action;
  args.QuestionId = QuestionId;
  args.Type = Type;
  args.Value = Value;
  args.ActionRequest = ActionRequest;

  if (gDriver.CallbackRegistry == nullptr) {
    gDriver.CallbackRegistry = static_cast<CallbackRegistryProtocol *>(LocateInterface(&kCallbackRegistryProtocolGuid));
    if (gDriver.CallbackRegistry == nullptr) return EFI_NOT_FOUND;
  }

  EFI_STATUS result = EFI_SUCCESS;
  BOOLEAN handled = FALSE;
  EFI_STATUS lookup;
  do {
    QuestionHandler handler = nullptr;
    lookup = gDriver.CallbackRegistry->FindQuestionHandler(static_cast<UINTN>(QuestionId), &handler);
    if ((lookup == EFI_SUCCESS || lookup == EFI_VOLUME_FULL) && handler != nullptr) {
      result = handler(&args);
      handled = TRUE;
    }
  } while (lookup == EFI_VOLUME_FULL);
  PendingChangesAfterCallback();
  // A browser takes the value of a default callback that succeeds as the
  // question's default; with nobody to supply one, the form's default must
  // stand.
  if (!handled && DefaultAction(Action)) return EFI_UNSUPPORTED;
  return result;
}
