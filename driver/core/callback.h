// Callback of the config-access instance on every formset handle: runs the
// question handlers that the callback registry returns for the question.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

// Passes every browser action on; returns the last handler's status. When
// no handler exists: EFI_UNSUPPORTED for a default action (the browser then
// uses the form's default), EFI_SUCCESS for any other; EFI_UNSUPPORTED while
// VO_IsTextModeUefiDriver is nonzero, EFI_NOT_FOUND without a registry.
EFI_STATUS EFIAPI SetupCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                EFI_BROWSER_ACTION_REQUEST *ActionRequest);
