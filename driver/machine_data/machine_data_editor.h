// The machine-unique-data editors: the five text fields of VO_MUD.
#pragma once

#include "uefi/base.h"

// Retypes the VO_MUD field of question question_id::kSerialNumber,
// kSkuNumber, kProductFamily, kSystemBoardCtNumber or kProductName in the
// browser's pending data; EFI_INVALID_PARAMETER for another id. Other results
// as EditTextField.
EFI_STATUS EditMachineData(UINT16 QuestionId);
