// "Restore Security Settings to Factory Defaults": the action on the
// Password Settings form and "Yes" on its confirmation form.
#include "driver/security/restore_security.h"

#include "driver/base/locate.h"
#include "driver/core/globals.h"
#include "driver/core/question_handler.h"
#include "driver/defaults/cold_reset.h"
#include "driver/defaults/defaults_request.h"
#include "driver/security/administrator_check.h"
#include "driver/security/password_protocols.h"
#include "driver/security/restricted_setup.h"

EFI_STATUS EFIAPI RestoreSecurityHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, RestoreSecurityHandler, &answer)) return answer;
  if (RefusedInRestrictedSetup()) return EFI_SUCCESS;
  if (!ConfirmAdministrator()) return EFI_SUCCESS;

  FinishPasswordChanges(FALSE);
  auto *defaults = static_cast<SetupDefaultsProtocol *>(LocateInterface(&kSetupDefaultsProtocolGuid));
  if (defaults == nullptr) return EFI_SUCCESS;
  InitDefaultsRequest(&gDriver.RestoreSecurityRequest);
  if (defaults->RestoreSecurityDefaults(&gDriver.RestoreSecurityRequest) == EFI_SUCCESS) ResetCold();
  return EFI_SUCCESS;
}
