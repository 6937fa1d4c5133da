// The Feature Byte editor: the text of FactoryConfig, checked by the SMM side
// before the browser gets it.
#pragma once

#include "uefi/base.h"

// Retypes the Feature Byte (the whole 250-character FactoryConfig) and asks
// the SMM side to check the new text (unchanged or not). A refused text shows
// "Invalid Feature Byte - CRC failed" and returns EFI_CRC_ERROR with the
// browser's data unchanged. Other results as EditTextField.
EFI_STATUS EditFeatureByte();
