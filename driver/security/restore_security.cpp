// "Restore Security Settings to Factory Defaults": the action on the
// Password Settings form (0x201C) and "Yes" on its confirmation form
// (0x201D). Like the other actions it acts on the selection (CHANGING) only:
// the browser also calls it when the form opens, which must not restore
// anything nor restart the machine.
#include "driver/security/restore_security.h"

#include "driver/core/globals.h"
#include "driver/core/question_table.h"
#include "driver/defaults/cold_reset.h"
#include "driver/defaults/defaults_request.h"
#include "driver/security/administrator_check.h"
#include "driver/security/pending_passwords.h"
#include "driver/security/restricted_setup.h"

EFI_STATUS EFIAPI RestoreSecurityHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x201C, 0x201D};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  if (RefusedInRestrictedSetup()) return EFI_SUCCESS;
  if (!ConfirmAdministrator()) return EFI_SUCCESS;

  FinishPasswordChanges(FALSE);
  VOID *protocol = nullptr;
  if (EFI_ERROR(gDriver.BootServices->LocateProtocol(&kSetupDefaultsProtocolGuid, nullptr, &protocol)) ||
      protocol == nullptr) {
    return EFI_SUCCESS;
  }
  SetupDefaultsProtocol *defaults = static_cast<SetupDefaultsProtocol *>(protocol);
  InitDefaultsRequest(&gDriver.RestoreSecurityRequest);
  if (defaults->RestoreSecurityDefaults(&gDriver.RestoreSecurityRequest) == EFI_SUCCESS) ResetCold();
  return EFI_SUCCESS;
}
