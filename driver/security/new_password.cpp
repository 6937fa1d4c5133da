#include "driver/security/new_password.h"

#include "content/string_ids.h"
#include "driver/hii/hii_string.h"
#include "driver/base/pool.h"

namespace {

EFI_STATUS Read(PasswordDialogProtocol *dialog, const CHAR16 *title, UINT16 promptId, EnteredPassword *entry) {
  CHAR16 *prompt = GetSharedString(promptId);
  EFI_STATUS status = ReadEnteredPassword(dialog, title, prompt, entry);
  // The prompt is needed only during the dialog, so it is freed whatever the status.
  PoolFree(prompt);
  return status;
}

}  // namespace

EFI_STATUS OpenPasswordEdit(PasswordServiceProtocol **Service, PasswordDialogProtocol **Dialog) {
  EFI_STATUS status = LocatePasswordService(Service);
  if (EFI_ERROR(status)) return status;
  status = LocatePasswordDialog(Dialog);
  if (EFI_ERROR(status)) return status;
  status = (*Service)->QueryWriteAccess();
  // An already started status also counts as access; any other becomes write protected.
  return status == EFI_SUCCESS || status == EFI_ALREADY_STARTED ? EFI_SUCCESS : EFI_WRITE_PROTECTED;
}

VOID NewPassword::Release() {
  Entry.Release();
  Confirmation.Release();
}

EFI_STATUS ReadNewPassword(PasswordDialogProtocol *Dialog, const CHAR16 *Title, UINT16 PromptId, NewPassword *New) {
  New->Release();
  EFI_STATUS status = Read(Dialog, Title, PromptId, &New->Entry);
  // A failed first entry skips the second prompt.
  if (EFI_ERROR(status)) return status;
  return Read(Dialog, Title, kStrReenterPassword, &New->Confirmation);
}

BOOLEAN NewPasswordConfirmed(const NewPassword *New) {
  // SameEntries needs text on both sides, so two empty entries are not a confirmation.
  if (New->Entry.Text == nullptr || New->Confirmation.Text == nullptr) return FALSE;
  return SameEntries(&New->Entry, &New->Confirmation);
}
