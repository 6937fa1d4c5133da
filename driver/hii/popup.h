// Modal pop-up boxes drawn by the platform's SetupDialogProtocol, with texts
// from the strings-only package list in the platform language (English where
// that language lacks an id).
#pragma once

#include "uefi/platform/setup_dialog_protocol.h"

// A list of up to ten texts with a separate 64-bit count of used slots,
// filled by AppendLine. The caller owns the array and the texts and releases
// all ten slots when done (FreeLineList; null slots are skipped).
constexpr UINTN kLineListSlots = 10;
using LineList = CHAR16 *[kLineListSlots];

// The SetupDialogProtocol instance, located on the first call (and on every
// call while none has been found) and kept. EFI_NOT_FOUND while there is
// none; EFI_INVALID_PARAMETER for a null Dialog.
EFI_STATUS GetSetupDialog(SetupDialogProtocol **Dialog);

// Shows a modal box with the text of TitleId, the texts of the LineCount
// string ids that follow (one UINT16 per further argument) in that order, and
// one button with the text of ButtonId; returns when the user dismisses it.
// Which button was chosen is not reported. Returns the status of ShowPopup;
// before anything is shown: EFI_INVALID_PARAMETER for LineCount 0,
// EFI_NOT_FOUND without the dialog protocol or for an id with no text,
// EFI_OUT_OF_RESOURCES when a record cannot be had. Nothing stays allocated.
EFI_STATUS MessageBox(UINT16 TitleId, UINT8 Option1, UINT8 Option2, UINT16 ButtonId, UINTN LineCount, ...);

// Stores the text of StringId in slot *Count of Lines and counts it.
//   EFI_INVALID_PARAMETER  null Lines or Count
//   EFI_OUT_OF_RESOURCES   the list already holds ten texts (nothing changes)
//   EFI_NOT_FOUND          the id has no text (the slot stays null)
EFI_STATUS AppendLine(CHAR16 **Lines, UINT64 *Count, UINT16 StringId);

// Frees every text of a LineList and clears the slots.
VOID FreeLineList(CHAR16 **Lines);
