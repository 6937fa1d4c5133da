#include "platform/components/password_notify/password_prompts.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/password_notify/password_notify.h"
#include "platform/components/password_service/password_policy.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/support/memory.h"
#include "uefi/platform/password_dialog_protocol.h"
#include "uefi/platform/password_service_protocol.h"

namespace platform {
namespace {

struct Prompts {
  EFI_BOOT_SERVICES *Bs;
  PasswordServiceProtocol *Service;
  PasswordDialogProtocol *Dialog;
};

BOOLEAN Locate(EFI_SYSTEM_TABLE *st, Prompts *p) {
  p->Bs = st != nullptr ? st->BootServices : nullptr;
  p->Service = nullptr;
  p->Dialog = nullptr;
  if (p->Bs == nullptr) return FALSE;
  VOID *service = nullptr;
  VOID *dialog = nullptr;
  if (!EFI_ERROR(p->Bs->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &service))) {
    p->Service = static_cast<PasswordServiceProtocol *>(service);
  }
  if (!EFI_ERROR(p->Bs->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &dialog))) {
    p->Dialog = static_cast<PasswordDialogProtocol *>(dialog);
  }
  return p->Service != nullptr ? TRUE : FALSE;
}

// The handle of Name when that password is set, else 0.
UINT64 SetPasswordHandle(PasswordServiceProtocol *service, const CHAR16 *name) {
  PasswordInfo info;
  ZeroBytes(&info, sizeof(info));
  UINTN size = sizeof(info);
  UINT64 count = 0;
  if (service->GetPasswordInfo(name, u"", &size, &info, &count) != EFI_SUCCESS || count != 1) return 0;
  return info.PasswordHandle;
}

VOID Tell(const Prompts &p, const CHAR16 *title, const CHAR16 *line1, const CHAR16 *line2) {
  if (p.Dialog == nullptr) return;
  CHAR16 *lines[2] = {const_cast<CHAR16 *>(line1), const_cast<CHAR16 *>(line2)};
  CHAR16 *buttons[1] = {const_cast<CHAR16 *>(prompt_text::kOk)};
  p.Dialog->ShowMessageList(title, line2 != nullptr ? 2 : 1, lines, 1, buttons, 0, 0);
}

// A typed password: wiped over its whole length before it is freed.
struct Typed {
  CHAR16 *Text = nullptr;
  UINT16 Length = 0;
  VOID Release(EFI_BOOT_SERVICES *bs) {
    if (Text != nullptr) {
      SecureZero(Text, static_cast<UINTN>(Length) * sizeof(CHAR16));
      bs->FreePool(Text);
    }
    Text = nullptr;
    Length = 0;
  }
};

// Reads one password; EFI_ABORTED for Esc, any failure, or nothing typed.
EFI_STATUS Read(const Prompts &p, const CHAR16 *title, const CHAR16 *prompt, Typed *typed) {
  if (p.Dialog == nullptr) return EFI_ABORTED;
  CHAR16 *lines[1] = {const_cast<CHAR16 *>(prompt)};
  EFI_STATUS status =
      p.Dialog->ReadPassword(title, 1, lines, 1, static_cast<UINT16>(kPasswordMaxLength), &typed->Length, &typed->Text);
  if (typed->Text == nullptr) typed->Length = 0;
  if (EFI_ERROR(status) || typed->Text == nullptr || typed->Length == 0) return EFI_ABORTED;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS AskAdministratorPassword(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Title) {
  Prompts p;
  // Without the service no password can be set, and none is asked for.
  if (!Locate(SystemTable, &p)) return EFI_NOT_FOUND;
  UINT64 handle = SetPasswordHandle(p.Service, u"AdminPW");
  if (handle == 0) return EFI_NOT_FOUND;
  for (UINTN tries = 0; tries < kPasswordPromptTries && PasswordTriesLeft(p.Service) > 0; ++tries) {
    Typed typed;
    EFI_STATUS status = Read(p, Title, prompt_text::kAdminPrompt, &typed);
    if (status == EFI_ABORTED) {
      typed.Release(p.Bs);
      break;
    }
    BOOLEAN right =
        p.Service->CheckPassword(handle, 1, nullptr, typed.Text, static_cast<UINTN>(typed.Length) * sizeof(CHAR16));
    typed.Release(p.Bs);
    if (right) return EFI_SUCCESS;
    Tell(p, Title, prompt_text::kInvalid, nullptr);
  }
  return EFI_ACCESS_DENIED;
}

VOID TellPasswordMessage(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Title, const CHAR16 *Line1, const CHAR16 *Line2) {
  Prompts p;
  Locate(SystemTable, &p);
  Tell(p, Title, Line1, Line2);
}

SetupAccess AskSetupAccess(EFI_SYSTEM_TABLE *SystemTable) {
  if (CurrentSetupAccess() == kSetupAccessFull) return kSetupAccessFull;
  if (AskAdministratorPassword(SystemTable, prompt_text::kAdminTitle) != EFI_ACCESS_DENIED) return kSetupAccessFull;
  TellPasswordMessage(SystemTable, prompt_text::kAdminTitle, prompt_text::kRestricted1, prompt_text::kRestricted2);
  return kSetupAccessRestricted;
}

EFI_STATUS AskPowerOnPassword(EFI_SYSTEM_TABLE *SystemTable) {
  Prompts p;
  if (!Locate(SystemTable, &p)) return EFI_SUCCESS;
  if (SetPasswordHandle(p.Service, u"PowerOnPW") == 0) return EFI_SUCCESS;
  for (UINTN tries = 0; tries < kPasswordPromptTries && PasswordTriesLeft(p.Service) > 0; ++tries) {
    Typed typed;
    EFI_STATUS status = Read(p, prompt_text::kPowerOnTitle, prompt_text::kPowerOnPrompt, &typed);
    BOOLEAN administrator = FALSE;
    BOOLEAN right =
        status == EFI_SUCCESS &&
        CheckAnyPassword(p.Service, typed.Text, static_cast<UINTN>(typed.Length) * sizeof(CHAR16), &administrator);
    typed.Release(p.Bs);
    if (right) {
      if (administrator) GrantSetupAccess(kSetupAccessFull);
      return EFI_SUCCESS;
    }
    if (status == EFI_SUCCESS) Tell(p, prompt_text::kPowerOnTitle, prompt_text::kInvalid, nullptr);
  }
  Tell(p, prompt_text::kPowerOnTitle, prompt_text::kHalted1, prompt_text::kHalted2);
  return EFI_SECURITY_VIOLATION;
}

}  // namespace platform
