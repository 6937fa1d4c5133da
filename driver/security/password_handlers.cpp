// The four password actions of the Security formset.
#include "driver/security/password_handlers.h"

#include "driver/core/question_handler.h"
#include "driver/security/password_dialogs.h"

namespace {

EFI_STATUS Create(const CHAR16 *name) {
  if (EFI_ERROR(CheckClearPasswordJumper())) return EFI_INVALID_PARAMETER;
  return CreatePasswordDialog(name);
}

}  // namespace

EFI_STATUS EFIAPI CreateAdminPasswordHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, CreateAdminPasswordHandler, &answer)) return answer;
  return Create(u"AdminPW");
}

EFI_STATUS EFIAPI CreatePowerOnPasswordHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, CreatePowerOnPasswordHandler, &answer)) return answer;
  return Create(u"PowerOnPW");
}

EFI_STATUS EFIAPI ChangeAdminPasswordHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, ChangeAdminPasswordHandler, &answer)) return answer;
  return ChangePasswordDialog(u"AdminPW");
}

EFI_STATUS EFIAPI ChangePowerOnPasswordHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, ChangePowerOnPasswordHandler, &answer)) return answer;
  return ChangePasswordDialog(u"PowerOnPW");
}
