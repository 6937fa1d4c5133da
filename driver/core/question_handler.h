// What every question handler of the driver opens with. This header sits
// below the subsystems that hold handlers: they include it, and the question
// table (driver/core/question_table.h), which lists them, is included by no
// subsystem.
#pragma once

#include "driver/base/memory.h"
#include "uefi/platform/callback_registry_protocol.h"

// The opening of a question handler, from the question table's rows of Self
// (the handler that calls it). False when the handler stops there and answers
// *Answer: EFI_INVALID_PARAMETER when Args is null or names a question the
// table does not give to Self, EFI_SUCCESS when Self's row acts on the user's
// selection only and this callback is none. True when the handler goes on.
BOOLEAN OpenQuestionHandler(const HandlerArgs *Args, QuestionHandler Self, EFI_STATUS *Answer);

// The question id Args carries (the record is packed).
inline UINT16 HandlerQuestionId(const HandlerArgs *Args) {
  UINT16 id;
  MemCopy(&id, &Args->QuestionId, sizeof(id));
  return id;
}
