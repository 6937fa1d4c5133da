// The machine-unique-data editors: the five text fields of VO_MUD.
#pragma once

#include "uefi/base.h"

// Retypes the VO_MUD field of question 0x100A (SerialNumber), 0x100B
// (SkuNumber), 0x100C (ProductFamily), 0x100D (SystemBoardCtNumber) or 0x100E
// (ProductName) in the browser's pending data; EFI_INVALID_PARAMETER for
// another id. Other results as EditTextField.
EFI_STATUS EditMachineData(UINT16 QuestionId);
