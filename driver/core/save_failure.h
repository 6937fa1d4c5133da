// The pop-up that tells the user a change could not be stored at a save.
#pragma once

#include "uefi/hii/package.h"

// Shows a box titled with the text of TitleId (what was not stored) whose
// line names Status, with an OK button. Its own failures are not reported:
// the change stays pending either way.
VOID ShowSaveFailure(EFI_STRING_ID TitleId, EFI_STATUS Status);
