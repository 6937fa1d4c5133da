#include "driver/core/pending_changes.h"

#include "content/string_ids.h"
#include "driver/core/globals.h"
#include "driver/core/pending_mark.h"
#include "driver/core/save_failure.h"
#include "driver/machine_data/pending_edits.h"
#include "driver/security/password_protocols.h"

namespace {

// After a discard the presence bytes the platform keeps may show a password
// that was never stored (or hide one that is): tell it what is set.
VOID RefreshPasswordPresence() {
  PasswordServiceProtocol *service = nullptr;
  if (EFI_ERROR(LocatePasswordService(&service))) return;
  static constexpr const CHAR16 *kNames[] = {u"AdminPW", u"PowerOnPW"};
  for (const CHAR16 *name : kNames) {
    PasswordInfo info;
    UINT64 installed = 0;
    QueryPasswordInfo(service, name, &info, &installed);
    NotifyPasswordPresence(name, installed == 1 ? 1 : 0);
  }
}

}  // namespace

BOOLEAN HasPendingChanges() { return gDriver.PasswordsChanged || HasPendingEdits(); }

EFI_STATUS CommitPendingChanges() {
  EFI_STATUS result = StorePendingEdits();
  if (gDriver.PasswordsChanged) {
    EFI_STATUS status = FinishPasswordChanges(TRUE);
    if (EFI_ERROR(status)) {
      ShowSaveFailure(kStrPasswordSettings, status);
      if (!EFI_ERROR(result)) result = status;
    } else {
      gDriver.PasswordsChanged = FALSE;
    }
  }
  if (gDriver.PendingMarked && !HasPendingChanges()) {
    ClearPendingMark();
    gDriver.PendingMarked = FALSE;
    // The browser's saved copy may hold the bit now: a change made later in
    // this session is marked with the other one, so that its discard shows.
    if (gDriver.PendingMarkSaved) {
      gDriver.PendingMarkBit = gDriver.PendingMarkBit == kPendingMarkFirst ? kPendingMarkSecond : kPendingMarkFirst;
      gDriver.PendingMarkSaved = FALSE;
    }
  } else if (gDriver.PendingMarked && gDriver.PendingMarkSaved && EFI_ERROR(result)) {
    // The browser saves the marked copy: the other bit marks what is still
    // pending (set at the next callback, once the save is done), so the next
    // save carries it and a discard drops it.
    gDriver.PendingMarkBit = gDriver.PendingMarkBit == kPendingMarkFirst ? kPendingMarkSecond : kPendingMarkFirst;
    gDriver.PendingMarkStale = TRUE;
    gDriver.PendingMarkSaved = FALSE;
  }
  return result;
}

VOID DropPendingChanges() {
  DropPendingEdits();
  if (gDriver.PasswordsChanged) {
    FinishPasswordChanges(FALSE);
    gDriver.PasswordsChanged = FALSE;
    RefreshPasswordPresence();
  }
  gDriver.PendingMarked = FALSE;
  gDriver.PendingMarkStale = FALSE;
  gDriver.PendingMarkSaved = FALSE;
}

VOID PendingChangesBeforeCallback(EFI_BROWSER_ACTION Action) {
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN && gDriver.StoresLoaded) {
    gDriver.PendingMarked = FALSE;
    gDriver.PendingMarkStale = FALSE;
    gDriver.PendingMarkSaved = FALSE;
  }
  gDriver.StoresLoaded = FALSE;
  if (Action == EFI_BROWSER_ACTION_FORM_CLOSE && gDriver.PendingMarked && !gDriver.PendingMarkStale &&
      BrowserPendingMark(gDriver.PendingMarkBit) == PendingMarkState::Gone) {
    DropPendingChanges();
  }
}

VOID PendingChangesAfterCallback() {
  if (gDriver.PendingMarkStale) {
    gDriver.PendingMarkStale = FALSE;
    gDriver.PendingMarked = SetPendingMark(gDriver.PendingMarkBit);
    return;
  }
  if (gDriver.PendingMarked || !HasPendingChanges()) return;
  if (gDriver.PendingMarkBit == 0) gDriver.PendingMarkBit = kPendingMarkFirst;
  gDriver.PendingMarked = SetPendingMark(gDriver.PendingMarkBit);
}
