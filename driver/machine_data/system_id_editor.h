// The System IDs editors: asset tracking number and ownership tag in VO_TAGS.
#pragma once

#include "uefi/base.h"

// Retypes the field of question question_id::kAssetTag or kOwnershipTag in
// the browser's pending VO_TAGS; EFI_INVALID_PARAMETER for another id.
// Other results as EditTextField.
EFI_STATUS EditSystemId(UINT16 QuestionId);
