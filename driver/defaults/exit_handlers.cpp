// The exit choices of the Main formset: custom and factory defaults, leaving
// with or without saving. "Save Changes and Exit" sits on the Main form itself
// and each "Yes" on its confirmation form, so all of them act on the user's
// selection only (driver/core/question_table.h).
#include "driver/defaults/exit_handlers.h"

#include "driver/base/locate.h"
#include "driver/core/globals.h"
#include "driver/core/pending_changes.h"
#include "driver/core/question_handler.h"
#include "driver/defaults/cold_reset.h"
#include "driver/defaults/custom_defaults.h"
#include "driver/defaults/defaults_request.h"
#include "driver/launch/cmos_handlers.h"
#include "driver/machine_data/pending_edits.h"
#include "driver/security/password_protocols.h"
#include "driver/security/restricted_setup.h"
#include "uefi/platform/setup_exit_protocol.h"

namespace {

// SetupDefaultsProtocol, located afresh; null when absent.
SetupDefaultsProtocol *LocateDefaults() {
  return static_cast<SetupDefaultsProtocol *>(LocateInterface(&kSetupDefaultsProtocolGuid));
}

}  // namespace

EFI_STATUS EFIAPI SaveCustomDefaultsHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, SaveCustomDefaultsHandler, &answer)) return answer;
  SaveCurrentAsCustomDefaults();
  return EFI_SUCCESS;
}

// The two Apply handlers restart whether or not the service was there and
// whatever it answered; in the restricted Setup they refuse and stay. The
// fast-boot flag in CMOS follows what is stored by then.
EFI_STATUS EFIAPI ApplyCustomDefaultsHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, ApplyCustomDefaultsHandler, &answer)) return answer;
  if (RefusedInRestrictedSetup()) return EFI_SUCCESS;
  if (SetupDefaultsProtocol *defaults = LocateDefaults()) {
    InitDefaultsRequest(&gDriver.ApplyCustomDefaultsRequest);
    defaults->LoadCustomDefaults(&gDriver.ApplyCustomDefaultsRequest);
  }
  MirrorStoredFastBoot();
  ResetCold();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyFactoryDefaultsHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, ApplyFactoryDefaultsHandler, &answer)) return answer;
  if (RefusedInRestrictedSetup()) return EFI_SUCCESS;
  if (SetupDefaultsProtocol *defaults = LocateDefaults()) {
    InitDefaultsRequest(&gDriver.ApplyFactoryDefaultsRequest);
    defaults->LoadFactoryDefaults(&gDriver.ApplyFactoryDefaultsRequest);
  }
  MirrorStoredFastBoot();
  ResetCold();
  return EFI_SUCCESS;
}

// Nothing of the browser's pending data is written: the restart drops it.
// What the driver holds is dropped too.
EFI_STATUS EFIAPI IgnoreChangesHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, IgnoreChangesHandler, &answer)) return answer;
  DropPendingEdits();
  FinishPasswordChanges(FALSE);
  ResetCold();
  return EFI_SUCCESS;
}

// Restarts only when SetupExitProtocol is there and PrepareExit saved.
// A changed password or a machine-data edit the driver holds alters no
// setting the browser holds, so when nothing else changed the save routes no
// configuration and the change would still be pending at the restart, which
// drops it: what is still pending after a successful save is committed here.
// When that fails the user is told (pop-up) and stays in Setup with the
// change still pending.
EFI_STATUS EFIAPI SaveChangesHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, SaveChangesHandler, &answer)) return answer;
  auto *exit = static_cast<SetupExitProtocol *>(LocateInterface(&kSetupExitProtocolGuid));
  if (exit == nullptr) return EFI_SUCCESS;
  if (exit->PrepareExit(exit) == FALSE) return EFI_SUCCESS;
  if (EFI_ERROR(CommitPendingChanges())) return EFI_SUCCESS;
  ResetCold();
  return EFI_SUCCESS;
}
