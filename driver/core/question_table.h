// The driver's question handlers, registered with the callback registry.
//
// The browser calls an interactive question back not only when the user
// selects it (CHANGING) but also when its form opens (FORM_OPEN, RETRIEVE),
// closes, is saved (SUBMITTED) or gets defaults. Handlers that open a dialog,
// start an application, apply defaults or restart the machine would set off
// as soon as their form is shown, before the user chose anything; their rows
// act on the selection only, and the other calls answer EFI_SUCCESS with
// nothing done. The two boot settings act on every call: each carries the
// browser's pending state into CMOS again (driver/launch/cmos_handlers.cpp).
// Each handler opens with OpenQuestionHandler (driver/core/question_handler.h),
// which applies its rows.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

enum class HandlerActs : UINT8 {
  OnSelectionOnly,  // CHANGING; every other action answers EFI_SUCCESS
  OnEveryCall,
};

struct QuestionHandlerEntry {
  UINT64 QuestionId;
  QuestionHandler Handler;
  HandlerActs Acts;
};

constexpr UINTN kQuestionHandlerCount = 25;
extern const QuestionHandlerEntry kQuestionHandlers[kQuestionHandlerCount];
