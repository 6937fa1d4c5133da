// The driver's question handlers, registered with the callback registry.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

struct QuestionHandlerEntry {
  UINT64 QuestionId;
  QuestionHandler Handler;
};

constexpr UINTN kQuestionHandlerCount = 25;
extern const QuestionHandlerEntry kQuestionHandlers[kQuestionHandlerCount];

// True when Args is present and its QuestionId is one of Ids: the first check
// of every handler (they answer EFI_INVALID_PARAMETER otherwise).
bool HandlerArgsFor(const HandlerArgs *Args, const UINT16 *Ids, UINTN IdCount);

template <UINTN N>
bool HandlerArgsFor(const HandlerArgs *Args, const UINT16 (&Ids)[N]) {
  return HandlerArgsFor(Args, Ids, N);
}
