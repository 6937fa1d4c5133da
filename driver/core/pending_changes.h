// Changes the driver holds until the user saves or discards: passwords
// (pending at the password service) and machine-data edits the browser holds
// no copy of. pending_mark.h ties them to the browser session.
#pragma once

#include "uefi/protocol/hii_config_access.h"

// Stores everything pending. What cannot be stored is shown in a pop-up and
// stays pending. EFI_SUCCESS, or the first failure.
EFI_STATUS CommitPendingChanges();

// Drops everything pending; the platform is told the passwords that are set
// again, so the forms show them as they are.
VOID DropPendingChanges();

BOOLEAN HasPendingChanges();

// Follows the browser session around a Callback: Before runs first, After
// once the question's handlers have run.
//   a FORM_OPEN after the stores were loaded begins a session: the mark is
//     set in it again (After) while something is pending;
//   a FORM_CLOSE whose session lost the mark follows a discard: what is
//     pending is dropped.
VOID PendingChangesBeforeCallback(EFI_BROWSER_ACTION Action);
VOID PendingChangesAfterCallback();
