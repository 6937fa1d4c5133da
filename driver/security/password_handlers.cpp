// The four password actions of the Security formset.
//
// The browser calls an interactive question back not only when it is
// selected but also when its form opens (FORM_OPEN, RETRIEVE), closes or is
// saved; running a password dialog on those calls would prompt the user
// before anything was chosen. The handlers therefore act on the selection,
// which every browser announces with CHANGING; other calls answer
// EFI_SUCCESS.
#include "driver/security/password_handlers.h"

#include "driver/core/question_table.h"
#include "driver/security/clear_password_jumper.h"
#include "driver/security/password_dialogs.h"

namespace {

bool Selected(const HandlerArgs *args) { return args->Action == EFI_BROWSER_ACTION_CHANGING; }

EFI_STATUS Create(const CHAR16 *name) {
  if (EFI_ERROR(CheckClearPasswordJumper())) return EFI_INVALID_PARAMETER;
  return CreatePasswordDialog(name);
}

}  // namespace

EFI_STATUS EFIAPI CreateAdminPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2027};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!Selected(Args)) return EFI_SUCCESS;
  return Create(u"AdminPW");
}

EFI_STATUS EFIAPI CreatePowerOnPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2028};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!Selected(Args)) return EFI_SUCCESS;
  return Create(u"PowerOnPW");
}

EFI_STATUS EFIAPI ChangeAdminPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2015};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!Selected(Args)) return EFI_SUCCESS;
  return ChangePasswordDialog(u"AdminPW");
}

EFI_STATUS EFIAPI ChangePowerOnPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2014};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!Selected(Args)) return EFI_SUCCESS;
  return ChangePasswordDialog(u"PowerOnPW");
}
