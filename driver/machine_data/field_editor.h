// The common road of every machine-data editor: the browser's pending copy of
// a whole variable, one text field of it retyped, the whole copy handed back.
#pragma once

#include "uefi/hii/package.h"

// One editable text field of a setup variable.
struct TextField {
  const EFI_GUID *Guid;   // the varstore's (and variable's) GUID
  const CHAR16 *Name;     // the varstore's (and variable's) name
  UINT16 Size;            // bytes of the whole variable
  UINT16 Offset;          // byte offset of the field
  UINT16 MaxLen;          // characters of the field, terminator included
  EFI_STRING_ID TitleId;  // the dialog's title, from the strings-only list
  BOOLEAN AllowClear;     // whether the dialog shows the clearing hint
};

// Looks at the edited text (the field within the variable's copy) before it
// is handed back; a failure status stops the edit with that status.
typedef EFI_STATUS (*TextFieldCheck)(CHAR16 *Text);

// Reads the browser's pending data of Field's variable, lets the user retype
// the field with TextEntryDialog, runs Check (when given) and writes the whole
// copy back as the pending data. A browser that holds no copy of the variable
// (it holds only the varstores its questions bind) leaves the edit to the
// driver: the variable (or its pending edit) is read, and the edited copy is
// kept pending until a save stores it (pending_edits.h). Nothing is stored in
// the variable here.
//   EFI_OUT_OF_RESOURCES  no memory for the copy
//   EFI_NOT_FOUND         the variable does not exist, or the browser
//                         refused the copy written back
//   the dialog's status   it ended without confirmation (data unchanged)
//   Check's status        the check refused the text (data unchanged)
EFI_STATUS EditTextField(const TextField *Field, TextFieldCheck Check);
