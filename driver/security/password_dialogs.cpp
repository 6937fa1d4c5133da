#include "driver/security/password_dialogs.h"

#include "content/string_ids.h"
#include "driver/base/format.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/core/smm_channel.h"
#include "driver/hii/browser_data.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/popup.h"
#include "driver/security/password_protocols.h"

namespace {

constexpr UINTN kLengthLineBytes = 1000;
constexpr UINTN kPolicyBytesRead = 7;
constexpr UINTN kSecurityOptionsBytes = 15;
constexpr UINT16 kMinimumLengthLow = 4;  // the form's range
constexpr UINT16 kMinimumLengthHigh = 32;
constexpr UINTN kJumperPolicyByte = 11;
constexpr UINT8 kJumperHonor = 1;

// A new password and its confirmation, asked for the same way by both flows.
struct NewPassword {
  EnteredPassword Entry;
  EnteredPassword Confirmation;
};

// Locates the password service and the password dialog and checks that a
// password may be written now. A missing protocol: EFI_NOT_FOUND; edits
// refused by the service: EFI_WRITE_PROTECTED.
EFI_STATUS OpenPasswordEdit(PasswordServiceProtocol **service, PasswordDialogProtocol **dialog) {
  EFI_STATUS status = LocatePasswordService(service);
  if (EFI_ERROR(status)) return status;
  status = LocatePasswordDialog(dialog);
  if (EFI_ERROR(status)) return status;
  status = (*service)->QueryWriteAccess();
  return status == EFI_SUCCESS || status == EFI_ALREADY_STARTED ? EFI_SUCCESS : EFI_WRITE_PROTECTED;
}

// ReadEnteredPassword with the shared text promptId as the prompt.
EFI_STATUS Read(PasswordDialogProtocol *dialog, const CHAR16 *title, UINT16 promptId, EnteredPassword *entry) {
  PoolBuffer<CHAR16> prompt(GetSharedString(promptId));
  return ReadEnteredPassword(dialog, title, prompt.Get(), entry);
}

// The entry with promptId, then the confirmation with 448 "Please re-enter
// your password to confirm" (both cleared first). An error of the first read
// is returned before the second is asked.
EFI_STATUS ReadNewPassword(PasswordDialogProtocol *dialog, const CHAR16 *title, UINT16 promptId, NewPassword *entered) {
  entered->Entry.Clear();
  entered->Confirmation.Clear();
  EFI_STATUS status = Read(dialog, title, promptId, &entered->Entry);
  if (EFI_ERROR(status)) return status;
  return Read(dialog, title, kStrReenterPassword, &entered->Confirmation);
}

// TRUE when both entries hold text and the texts are the same.
BOOLEAN NewPasswordConfirmed(const NewPassword &entered) {
  if (entered.Entry.Text == nullptr || entered.Confirmation.Text == nullptr) return FALSE;
  return SameEntries(&entered.Entry, &entered.Confirmation);
}

}  // namespace

EFI_STATUS CheckClearPasswordJumper() {
  UINT8 options[kSecurityOptionsBytes] = {};
  BOOLEAN pending = GetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", sizeof(options), options);
  UINT8 query[2] = {kQueryJumperRemoved, 0};
  QueryPlatform(query);
  if (query[1] != 0 && options[kJumperPolicyByte] == kJumperHonor && pending) {
    MessageBox(kStrJumperErrorTitle, 0, 0, kStrConfirm, 3, kStrJumperRemoved, kStrJumperReplace, kStrJumperBlankLine);
    return EFI_INVALID_PARAMETER;
  }
  return pending ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS CreatePasswordDialog(const CHAR16 *Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  PasswordServiceProtocol *service = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  EFI_STATUS status = OpenPasswordEdit(&service, &dialog);
  if (EFI_ERROR(status)) return status;

  BOOLEAN admin = IsAdminPassword(Name);
  UINT16 titleId = admin ? kStrAdminPassword : kStrPowerOnPassword;
  PoolBuffer<CHAR16> title(GetSharedString(titleId));

  PasswordInfo info;
  UINT64 installed = 0;
  status = QueryPasswordInfo(service, Name, &info, &installed);
  if (status != EFI_NOT_FOUND || installed != 0) return EFI_ALREADY_STARTED;

  NewPassword entered;
  status = ReadNewPassword(dialog, title.Get(), admin ? kStrEnterAdminPassword : kStrEnterPowerOnPassword, &entered);
  if (EFI_ERROR(status)) return status;

  if (entered.Entry.Text == nullptr || entered.Confirmation.Text == nullptr) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsEmpty);
    return EFI_SUCCESS;
  }
  if (!NewPasswordConfirmed(entered)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
    return EFI_SUCCESS;
  }

  UINT64 value = 0xFFFFFFFF;
  status = service->SetPassword(Name, entered.Entry.Text, &value);
  if (status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(dialog);
  } else if (status == EFI_SUCCESS) {
    gDriver.PasswordsChanged = TRUE;
    NotifyPasswordPresence(Name, 1);
  }
  return status;
}

EFI_STATUS ChangePasswordDialog(const CHAR16 *Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  PasswordServiceProtocol *service = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  EFI_STATUS status = OpenPasswordEdit(&service, &dialog);
  if (EFI_ERROR(status)) return status;

  UINT16 titleId = IsAdminPassword(Name) ? kStrChangeAdminPassword : kStrChangePowerOnPassword;
  PoolBuffer<CHAR16> title(GetSharedString(titleId));

  PoolBuffer<CHAR16> prompt(GetSharedString(kStrTypeOldPassword));
  EnteredPassword old;
  status = ReadEnteredPassword(dialog, title.Get(), prompt.Get(), &old);
  if (EFI_ERROR(status)) return status;

  PasswordInfo info;
  UINT64 installed = 0;
  status = QueryPasswordInfo(service, Name, &info, &installed);
  if (EFI_ERROR(status)) return status;
  if (installed != 1 || !CheckEnteredPassword(service, &info, &old)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrInvalidPassword);
    return EFI_SUCCESS;
  }

  NewPassword entered;
  status = ReadNewPassword(dialog, title.Get(), kStrTypeNewPassword, &entered);
  if (EFI_ERROR(status)) return status;

  if (entered.Entry.Text == nullptr) {
    if (entered.Confirmation.Text != nullptr) {
      MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
      return EFI_SUCCESS;
    }
    if (service->RemovePassword(info.PasswordHandle)) {
      gDriver.PasswordsChanged = TRUE;
      NotifyPasswordPresence(Name, 0);
    }
    return EFI_SUCCESS;
  }
  if (!NewPasswordConfirmed(entered)) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrPasswordsNotSame);
    return EFI_SUCCESS;
  }

  status = service->ReplacePassword(info.PasswordHandle, 1, old.Text, entered.Entry.Text);
  if (status == EFI_SECURITY_VIOLATION) {
    ShowPasswordPolicy(dialog);
  } else if (status == EFI_ACCESS_DENIED) {
    MessageBox(titleId, 0, 0, kStrOk, 1, kStrInvalidPassword);
  } else {
    gDriver.PasswordsChanged = TRUE;
  }
  return status;
}

// The list shows the rules the password service applies: the browser's
// pending values of VO_SecurityOptions laid over the stored ones (a policy
// changed on the form holds for a password created before the save), the
// minimum held to the form's range 4 to 32 as the service holds it. The
// stored variable is read whole: a copy shorter than the seven bytes the
// list needs is treated as unreadable.
VOID ShowPasswordPolicy(PasswordDialogProtocol *Dialog) {
  if (Dialog == nullptr) return;
  PoolBuffer<UINT8> copy;
  UINTN size = 0;
  if (ReadVariableAlloc(u"VO_SecurityOptions", &SetupVariableGuid, &copy, &size) != EFI_SUCCESS) return;
  if (size < kPolicyBytesRead) return;
  UINT8 options[kSecurityOptionsBytes] = {};
  MemCopy(options, copy.Get(), size < sizeof(options) ? size : sizeof(options));
  GetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", sizeof(options), options);
  UINT16 minimum = static_cast<UINT16>(options[0] | (options[1] << 8));
  if (minimum < kMinimumLengthLow) minimum = kMinimumLengthLow;
  if (minimum > kMinimumLengthHigh) minimum = kMinimumLengthHigh;

  LineList lines = {};
  UINT64 count = 0;
  AppendLine(lines, &count, kStrPolicyErrorHeader);
  AppendLine(lines, &count, kStrPolicyCriteriaHeader);
  PoolBuffer<CHAR16> lengthText(GetSharedString(kStrPasswordMinimumLength));
  PoolBuffer<CHAR16> lengthLine(static_cast<CHAR16 *>(PoolAllocZero(kLengthLineBytes)));
  if (lengthLine && count < kLineListSlots) {
    FormatWide(lengthLine.Get(), kLengthLineBytes, u"%s : %d characters", lengthText.Get(),
               static_cast<UINTN>(minimum));
    lines[count++] = lengthLine.Release();
  }
  if (options[2] != 0) AppendLine(lines, &count, kStrPolicySymbolRequired);
  if (options[3] != 0) AppendLine(lines, &count, kStrPolicyNumberRequired);
  if (options[4] != 0) AppendLine(lines, &count, kStrPolicyUpperCaseRequired);
  if (options[5] != 0) AppendLine(lines, &count, kStrPolicyLowerCaseRequired);
  if (options[6] == 0) AppendLine(lines, &count, kStrPolicyNoSpaces);

  PoolBuffer<CHAR16> title(GetSharedString(kStrPasswordPolicies));
  PoolBuffer<CHAR16> ok(GetSharedString(kStrOk));
  CHAR16 *buttons[1] = {ok.Get()};
  Dialog->ShowMessageList(title.Get(), static_cast<UINT8>(count), lines, 1, buttons, 0, 0);
  FreeLineList(lines);
}
