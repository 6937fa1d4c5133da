#include "content/string_ids.h"
#include "driver/core/globals.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/pool.h"
#include "driver/hii/popup.h"
#include "driver/security/entered_password.h"
#include "driver/security/password_dialogs.h"
#include "driver/security/password_policy.h"
#include "driver/security/password_presence.h"

namespace {

// Everything one create flow holds; Release frees it on every path.
struct CreateFlow {
  CHAR16 *Title;
  CHAR16 *Prompt;
  CHAR16 *Confirm;
  EnteredPassword First;
  EnteredPassword Second;

  VOID Release() {
    First.Release();
    Second.Release();
    PoolFreeAndClear(&Title);
    PoolFreeAndClear(&Prompt);
    PoolFreeAndClear(&Confirm);
  }
};

EFI_STATUS Run(CreateFlow &flow, const CHAR16 *name) {
  PasswordServiceProtocol *service = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  EFI_STATUS status = LocatePasswordService(&service);
  if (EFI_ERROR(status)) return status;
  status = LocatePasswordDialog(&dialog);
  if (EFI_ERROR(status)) return status;

  status = service->QueryWriteAccess();
  if (status != EFI_SUCCESS && status != EFI_ALREADY_STARTED) return EFI_WRITE_PROTECTED;

  BOOLEAN admin = IsAdminPassword(name);
  UINT16 titleId = admin ? kStrAdminPassword : kStrPowerOnPassword;
  flow.Title = GetSharedString(titleId);
  flow.Prompt = GetSharedString(admin ? kStrEnterAdminPassword : kStrEnterPowerOnPassword);

  PasswordInfo info;
  UINT64 installed = 0;
  status = QueryPasswordInfo(service, name, &info, &installed);
  if (status != EFI_NOT_FOUND || installed != 0) return EFI_ALREADY_STARTED;

  status = ReadEnteredPassword(dialog, flow.Title, flow.Prompt, &flow.First);
  if (EFI_ERROR(status)) return status;
  flow.Confirm = GetSharedString(kStrReenterPassword);
  status = ReadEnteredPassword(dialog, flow.Title, flow.Confirm, &flow.Second);
  if (EFI_ERROR(status)) return status;

  if (flow.First.Text == nullptr || flow.Second.Text == nullptr) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsEmpty);
    return EFI_SUCCESS;
  }
  if (!SameEntries(&flow.First, &flow.Second)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
    return EFI_SUCCESS;
  }

  UINT64 value = 0xFFFFFFFF;
  status = service->SetPassword(name, flow.First.Text, &value);
  if (status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(dialog);
  } else if (status == EFI_SUCCESS) {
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
