#include "content/string_ids.h"
#include "driver/core/globals.h"
#include "driver/hii/hii_string.h"
#include "driver/base/pool.h"
#include "driver/hii/popup.h"
#include "driver/security/entered_password.h"
#include "driver/security/new_password.h"
#include "driver/security/password_dialogs.h"
#include "driver/security/password_policy.h"
#include "driver/security/password_presence.h"

namespace {

// Everything one change flow holds; Release frees it on every path.
struct ChangeFlow {
  CHAR16 *Title;
  CHAR16 *Prompt;
  EnteredPassword Old;
  NewPassword Entered;

  VOID Release() {
    Old.Release();
    Entered.Release();
    PoolFreeAndClear(&Title);
    PoolFreeAndClear(&Prompt);
  }
};

EFI_STATUS Run(ChangeFlow &flow, const CHAR16 *name) {
  PasswordServiceProtocol *service = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  EFI_STATUS status = OpenPasswordEdit(&service, &dialog);
  if (EFI_ERROR(status)) return status;

  UINT16 titleId = IsAdminPassword(name) ? kStrChangeAdminPassword : kStrChangePowerOnPassword;
  flow.Title = GetSharedString(titleId);

  flow.Prompt = GetSharedString(kStrTypeOldPassword);
  status = ReadEnteredPassword(dialog, flow.Title, flow.Prompt, &flow.Old);
  if (EFI_ERROR(status)) return status;

  // The handle in info serves the check, the removal and the replacement below, so all three act
  // on the same password.
  PasswordInfo info;
  UINT64 installed = 0;
  status = QueryPasswordInfo(service, name, &info, &installed);
  if (EFI_ERROR(status)) return status;
  // The count is tested first, so the service checks the old text only when exactly one password
  // is reported.
  if (installed != 1 || !CheckEnteredPassword(service, &info, &flow.Old)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrInvalidPassword);
    return EFI_SUCCESS;
  }

  status = ReadNewPassword(dialog, flow.Title, kStrTypeNewPassword, &flow.Entered);
  if (EFI_ERROR(status)) return status;

  // A null text means nothing was typed. Text in the confirmation alone is a mismatch and must not
  // reach the removal.
  if (flow.Entered.Entry.Text == nullptr) {
    if (flow.Entered.Confirmation.Text != nullptr) {
      MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
      return EFI_SUCCESS;
    }
    if (service->RemovePassword(info.PasswordHandle)) {
      gDriver.PasswordsChanged = TRUE;
      NotifyPasswordPresence(name, 0);
    }
    return EFI_SUCCESS;
  }
  // The new entry has text by now, so this fails on a missing confirmation as well as on a
  // different one.
  if (!NewPasswordConfirmed(&flow.Entered)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
    return EFI_SUCCESS;
  }

  // The service is given the old text again, so flow.Old has to stay unreleased until after this
  // call.
  status = service->ReplacePassword(info.PasswordHandle, 1, flow.Old.Text, flow.Entered.Entry.Text);
  if (status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(dialog);
  } else if (status == EFI_ACCESS_DENIED) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrInvalidPassword);
  } else {
    gDriver.PasswordsChanged = TRUE;
  }
  return status;
}

}  // namespace

EFI_STATUS ChangePasswordDialog(const CHAR16 *Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  ChangeFlow flow{};
  EFI_STATUS status = Run(flow, Name);
  flow.Release();
  return status;
}
