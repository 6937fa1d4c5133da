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

// True when the callback is the user's selection of the question (the
// browser announces it with CHANGING). The browser also calls interactive
// questions when their form opens (FORM_OPEN, RETRIEVE), closes, is saved
// or gets defaults; handlers that open a dialog, start an application or
// restart the machine act on the selection only, or opening a form would
// set them off.
inline bool HandlerSelected(const HandlerArgs *Args) { return Args->Action == EFI_BROWSER_ACTION_CHANGING; }

template <UINTN N>
bool HandlerArgsFor(const HandlerArgs *Args, const UINT16 (&Ids)[N]) {
  return HandlerArgsFor(Args, Ids, N);
}
