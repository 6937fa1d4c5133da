#include "platform/components/support/question_registry.h"

namespace platform {

EFI_STATUS LocateQuestionRegistry(EFI_SYSTEM_TABLE *SystemTable, CallbackRegistryProtocol **Registry) {
  if (Registry == nullptr) return EFI_INVALID_PARAMETER;
  *Registry = nullptr;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *p = nullptr;
  EFI_STATUS status = SystemTable->BootServices->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr, &p);
  if (EFI_ERROR(status)) return status;
  if (p == nullptr) return EFI_NOT_FOUND;
  *Registry = static_cast<CallbackRegistryProtocol *>(p);
  return EFI_SUCCESS;
}

namespace {

EFI_QUESTION_ID QuestionAt(const QuestionHandlerSet &set, UINTN i) {
  return set.Ids != nullptr ? set.Ids[i] : static_cast<EFI_QUESTION_ID>(set.First + i);
}

VOID UnregisterQuestionHandlers(CallbackRegistryProtocol *Registry, const QuestionHandlerSet *Sets, UINTN Count) {
  for (UINTN s = 0; s < Count; ++s) {
    for (UINTN i = 0; i < Sets[s].Count; ++i)
      Registry->UnregisterQuestionHandler(QuestionAt(Sets[s], i), Sets[s].Handler);
  }
}

}  // namespace

EFI_STATUS RegisterQuestionHandlers(CallbackRegistryProtocol *Registry, const QuestionHandlerSet *Sets, UINTN Count) {
  EFI_STATUS status = EFI_SUCCESS;
  for (UINTN s = 0; s < Count && !EFI_ERROR(status); ++s) {
    for (UINTN i = 0; i < Sets[s].Count && !EFI_ERROR(status); ++i) {
      status = Registry->RegisterQuestionHandler(QuestionAt(Sets[s], i), Sets[s].Handler);
    }
  }
  if (EFI_ERROR(status)) UnregisterQuestionHandlers(Registry, Sets, Count);
  return status;
}

}  // namespace platform
