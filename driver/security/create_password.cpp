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

// Everything one create flow holds; Release frees it on every path.
struct CreateFlow {
  CHAR16 *Title;
  NewPassword Entered;

  VOID Release() {
    Entered.Release();
    PoolFreeAndClear(&Title);
  }
};

EFI_STATUS Run(CreateFlow &flow, const CHAR16 *name) {
  PasswordServiceProtocol *service = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  EFI_STATUS status = OpenPasswordEdit(&service, &dialog);
  if (EFI_ERROR(status)) return status;

  BOOLEAN admin = IsAdminPassword(name);
  UINT16 titleId = admin ? kStrAdminPassword : kStrPowerOnPassword;
  flow.Title = GetSharedString(titleId);

  PasswordInfo info;
  UINT64 installed = 0;
  status = QueryPasswordInfo(service, name, &info, &installed);
  // Going on takes both not found and a count of 0. This stands before the dialog, so nobody types
  // a password that cannot be created.
  if (status != EFI_NOT_FOUND || installed != 0) return EFI_ALREADY_STARTED;

  status = ReadNewPassword(dialog, flow.Title, admin ? kStrEnterAdminPassword : kStrEnterPowerOnPassword,
                           &flow.Entered);
  if (EFI_ERROR(status)) return status;

  // Must come before the comparison: NewPasswordConfirmed also answers FALSE for a missing text,
  // and the user would then read that the passwords differ.
  if (flow.Entered.Entry.Text == nullptr || flow.Entered.Confirmation.Text == nullptr) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsEmpty);
    return EFI_SUCCESS;
  }
  if (!NewPasswordConfirmed(&flow.Entered)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
    return EFI_SUCCESS;
  }

  UINT64 value = 0xFFFFFFFF;
  status = service->SetPassword(name, flow.Entered.Entry.Text, &value);
  // A violation shows the policy and is still returned, so the caller sees that nothing was set.
  if (status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(dialog);
  } else if (status == EFI_SUCCESS) {
    // The changed flag and the presence notice are touched only on success, so a refused password
    // leaves both as they were.
    gDriver.PasswordsChanged = TRUE;
    NotifyPasswordPresence(name, 1);
  }
  return status;
}

}  // namespace

EFI_STATUS CreatePasswordDialog(const CHAR16 *Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  CreateFlow flow{};
  EFI_STATUS status = Run(flow, Name);
  flow.Release();
  return status;
}
