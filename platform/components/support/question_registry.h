// The opening of every platform component that serves Setup's questions:
// a whole system table, and the callback registry its handlers go into.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Checks SystemTable (and its boot and runtime services) and locates the
// callback registry into *Registry. EFI_INVALID_PARAMETER for a missing
// table or service, the locate's status when there is no registry.
EFI_STATUS LocateQuestionRegistry(EFI_SYSTEM_TABLE *SystemTable, CallbackRegistryProtocol **Registry);

// Questions one handler serves: the Count ids at Ids, or, without Ids, the
// Count consecutive ids from First.
struct QuestionHandlerSet {
  QuestionHandler Handler;
  const EFI_QUESTION_ID *Ids;
  EFI_QUESTION_ID First;
  UINTN Count;
};

template <UINTN N>
constexpr QuestionHandlerSet QuestionList(const EFI_QUESTION_ID (&Ids)[N], QuestionHandler Handler) {
  return {Handler, Ids, 0, N};
}
constexpr QuestionHandlerSet QuestionRange(EFI_QUESTION_ID First, UINTN Count, QuestionHandler Handler) {
  return {Handler, nullptr, First, Count};
}

// Registers every question of Sets, in order, all or none: at the first
// failure every question of Sets is unregistered again from its handler and
// that status is returned.
EFI_STATUS RegisterQuestionHandlers(CallbackRegistryProtocol *Registry, const QuestionHandlerSet *Sets, UINTN Count);

template <UINTN N>
EFI_STATUS RegisterQuestionHandlers(CallbackRegistryProtocol *Registry, const QuestionHandlerSet (&Sets)[N]) {
  return RegisterQuestionHandlers(Registry, Sets, N);
}

}  // namespace platform
