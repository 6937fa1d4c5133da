#include "driver/security/administrator_check.h"

#include "content/string_ids.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/popup.h"
#include "driver/security/audio_alert.h"
#include "driver/security/password_protocols.h"

// Only the platform, before the OS runs, may skip the prompt: a variable that
// carries the runtime-access attribute can have been written by an OS
// program, and counts as EFI_SECURITY_VIOLATION with the byte 0.
EFI_STATUS ReadSmcInProgress(UINT8 *Value) {
  if (Value == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 byte = 0;
  UINTN size = sizeof(byte);
  UINT32 attributes = 0;
  EFI_STATUS status =
      gServices.RuntimeServices->GetVariable(u"SmcInProgress", &SetupVariableGuid, &attributes, &size, &byte);
  if (status == EFI_NOT_FOUND) {
    *Value = 0;
  } else if (status == EFI_SUCCESS && (attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) {
    *Value = 0;
    status = EFI_SECURITY_VIOLATION;
  } else if (status == EFI_SUCCESS) {
    *Value = byte;
  }
  return status;
}

BOOLEAN ConfirmAdministrator() {
  UINT8 smc = 0;
  if (ReadSmcInProgress(&smc) == EFI_SUCCESS && smc != 0) return TRUE;

  PoolBuffer<CHAR16> title(GetStringInLanguage(gServices.SharedStringsHandle, kStrAdminPassword, nullptr));
  PoolBuffer<CHAR16> prompt(GetStringInLanguage(gServices.SharedStringsHandle, kStrEnterAdminPassword, nullptr));

  PasswordServiceProtocol *service = nullptr;
  if (EFI_ERROR(LocatePasswordService(&service))) return TRUE;
  PasswordInfo info;
  UINT64 installed = 0;
  EFI_STATUS status = QueryPasswordInfo(service, u"AdminPW", &info, &installed);
  if (status == EFI_NOT_FOUND || (status == EFI_SUCCESS && installed != 1)) return TRUE;
  if (EFI_ERROR(status)) return FALSE;

  PasswordDialogProtocol *dialog = nullptr;
  if (EFI_ERROR(LocatePasswordDialog(&dialog))) return FALSE;
  EnteredPassword entry;
  status = ReadEnteredPassword(dialog, title.Get(), prompt.Get(), &entry);
  if (status == EFI_ABORTED) return FALSE;
  if (EFI_ERROR(status)) {
    MessageBox(kStrAdminPassword, 0, 0, kStrOk, 1, kStrInvalidPassword);
    return FALSE;
  }
  if (CheckEnteredPassword(service, &info, &entry)) {
    SignalAccepted();
    return TRUE;
  }
  SignalRejected();
  MessageBox(kStrAdminPassword, 0, 0, kStrOk, 1, kStrInvalidPassword);
  return FALSE;
}
