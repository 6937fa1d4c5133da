#include "driver/security/password_protocols.h"

#include "driver/base/bounded_string.h"
#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/setup_flags.h"
#include "driver/hii/browser_data.h"
#include "uefi/platform/password_notify_protocol.h"

namespace {
// The bytes of VO_SecurityOptions the policy form shows.
constexpr UINTN kSecurityOptionsBytes = 15;
}  // namespace

VOID EnteredPassword::Clear() {
  if (Text != nullptr) {
    MemWipe(Text, static_cast<UINTN>(Length) * sizeof(CHAR16));
    PoolFree(Text);
  }
  Text = nullptr;
  Length = 0;
}

EFI_STATUS LocatePasswordService(PasswordServiceProtocol **Service) {
  *Service = static_cast<PasswordServiceProtocol *>(LocateInterface(&kPasswordServiceProtocolGuid));
  return *Service != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS LocatePasswordDialog(PasswordDialogProtocol **Dialog) {
  *Dialog = static_cast<PasswordDialogProtocol *>(LocateInterface(&kPasswordDialogProtocolGuid));
  return *Dialog != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ReadEnteredPassword(PasswordDialogProtocol *Dialog, const CHAR16 *Title, CHAR16 *Prompt,
                               EnteredPassword *Entry) {
  Entry->Clear();
  CHAR16 *lines[1] = {Prompt};
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  EFI_STATUS status = Dialog->ReadPassword(Title, 1, lines, 1, kPasswordMaxLength, &length, &text);
  // The text is taken over even on an error, so that it is wiped too.
  Entry->Text = text;
  Entry->Length = text != nullptr ? length : 0;
  return status;
}

EFI_STATUS QueryPasswordInfo(PasswordServiceProtocol *Service, const CHAR16 *Name, PasswordInfo *Info,
                             UINT64 *Installed) {
  MemZero(Info, sizeof(*Info));
  *Installed = 0;
  UINTN size = kPasswordInfoSize;
  return Service->GetPasswordInfo(Name, u"", &size, Info, Installed);
}

BOOLEAN CheckEnteredPassword(PasswordServiceProtocol *Service, const PasswordInfo *Info, const EnteredPassword *Entry) {
  return Service->CheckPassword(Info->PasswordHandle, 1, nullptr, Entry->Text,
                                static_cast<UINTN>(Entry->Length) * sizeof(CHAR16));
}

BOOLEAN SameEntries(const EnteredPassword *A, const EnteredPassword *B) {
  if (A->Length != B->Length) return FALSE;
  return MemCompare(A->Text, B->Text, static_cast<UINTN>(A->Length) * sizeof(CHAR16)) == 0 ? TRUE : FALSE;
}

BOOLEAN IsAdminPassword(const CHAR16 *Name) { return StrEqual(Name, u"AdminPW"); }

VOID NotifyPasswordPresence(const CHAR16 *Name, UINT8 Installed) {
  auto *notify = static_cast<PasswordNotifyProtocol *>(LocateInterface(&kPasswordNotifyProtocolGuid));
  if (notify != nullptr) notify->PasswordPresenceChanged(Name, Installed);
}

EFI_STATUS FinishPasswordChanges(BOOLEAN Commit) {
  PasswordServiceProtocol *service = nullptr;
  if (EFI_ERROR(LocatePasswordService(&service))) return EFI_SUCCESS;

  UINT8 gateBefore = ReadMachineDataGate();
  EFI_STATUS status = service->ApplyPendingChanges(Commit, service);
  UINT8 gateAfter = ReadMachineDataGate();
  if (gateBefore != 1 || gateAfter != 0) return status;

  PoolBuffer<UINT8> options;
  UINTN size = 0;
  if (ReadVariableAlloc(u"VO_SecurityOptions", &SetupVariableGuid, &options, &size) == EFI_SUCCESS &&
      size >= kSecurityOptionsBytes) {
    SetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", kSecurityOptionsBytes, options.Get());
  }
  return status;
}
