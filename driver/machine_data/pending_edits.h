// Machine-data edits made while the browser holds no copy of the variable
// (a browser holds only the varstores its questions bind, and no question
// binds these): the driver works on the variable itself and keeps the edited
// copy until a save stores it or a discard drops it.
#pragma once

#include "uefi/hii/package.h"

// The variable as the user sees it now: the pending edit when there is one,
// else the stored variable. Fills Size bytes of Buffer (bytes the variable
// does not hold stay as they were). EFI_NOT_FOUND for a variable that does
// not exist (it is not created by an edit), EFI_OUT_OF_RESOURCES, or the
// read's error.
EFI_STATUS ReadEditedVariable(const EFI_GUID *Guid, const CHAR16 *Name, UINTN Size, UINT8 *Buffer);

// Keeps Size bytes of Buffer (the variable's layout) as the pending edit of
// the variable, laid over the stored bytes: the variable keeps its
// attributes, and its size unless it is shorter than the layout, when it is
// stored with the layout's size. TitleId names the edit in a failure pop-up.
EFI_STATUS KeepPendingEdit(const EFI_GUID *Guid, const CHAR16 *Name, EFI_STRING_ID TitleId, UINTN Size,
                           const UINT8 *Buffer);

// Stores every pending edit as configuration access stores a save; an edit
// whose store fails is shown in a pop-up and stays pending. EFI_SUCCESS, or
// the first failure.
EFI_STATUS StorePendingEdits();

// Forgets every pending edit.
VOID DropPendingEdits();

// Whether an edit is pending.
BOOLEAN HasPendingEdits();
