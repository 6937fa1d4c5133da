// The System IDs editors: asset tracking number and ownership tag in VO_TAGS.
#pragma once

#include "uefi/base.h"

// Retypes the field of question 0x2000 (AssetTag) or 0x2005 (OwnershipTag)
// in the browser's pending VO_TAGS; EFI_INVALID_PARAMETER for another id.
// Other results as EditTextField.
EFI_STATUS EditSystemId(UINT16 QuestionId);
