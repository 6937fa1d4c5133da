#include "platform/components/password_service/password_service.h"

#include "platform/components/support/memory.h"

namespace platform {
namespace {

struct PasswordService {
  PasswordServiceProtocol Protocol;  // first: the instance is found from This
  PasswordServiceActivity Activity;
};

EFI_STATUS EFIAPI SetPassword(const CHAR16 *Name, const CHAR16 *NewText, UINT64 *Value) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI ReplacePassword(UINT64 PasswordHandle, UINTN Mode, const CHAR16 *OldText, const CHAR16 *NewText) {
  return EFI_UNSUPPORTED;
}

BOOLEAN EFIAPI RemovePassword(UINT64 PasswordHandle) { return FALSE; }

BOOLEAN EFIAPI CheckPassword(UINT64 PasswordHandle, UINTN Mode, VOID *Reserved, const CHAR16 *Text, UINTN TextSize) {
  return FALSE;
}

EFI_STATUS EFIAPI GetPasswordInfo(const CHAR16 *Name, const CHAR16 *Text, UINTN *InfoSize, PasswordInfo *Info,
                                  UINT64 *InstalledCount) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI QueryWriteAccess() { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI Reserved() { return EFI_UNSUPPORTED; }

// Nothing can be made pending yet, so a commit and a discard both leave the
// (empty) store as it is; the call is counted.
EFI_STATUS EFIAPI ApplyPendingChanges(BOOLEAN Commit, PasswordServiceProtocol *This) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  PasswordService *service = reinterpret_cast<PasswordService *>(This);
  if (Commit) {
    ++service->Activity.Commits;
  } else {
    ++service->Activity.Discards;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InstallPasswordService(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PasswordService *service = static_cast<PasswordService *>(AllocateZeroed(bs, sizeof(PasswordService)));
  if (service == nullptr) return EFI_OUT_OF_RESOURCES;
  PasswordServiceProtocol &p = service->Protocol;
  p.SetPassword = SetPassword;
  p.ReplacePassword = ReplacePassword;
  p.RemovePassword = RemovePassword;
  p.CheckPassword = CheckPassword;
  p.Reserved4 = p.Reserved5 = p.Reserved6 = Reserved;
  p.GetPasswordInfo = GetPasswordInfo;
  p.Reserved8 = p.Reserved9 = p.Reserved10 = p.Reserved11 = p.Reserved12 = Reserved;
  p.QueryWriteAccess = QueryWriteAccess;
  p.ApplyPendingChanges = ApplyPendingChanges;

  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(&handle, &kPasswordServiceProtocolGuid, EFI_NATIVE_INTERFACE, &p);
  if (EFI_ERROR(status)) bs->FreePool(service);
  return status;
}

EFI_STATUS GetPasswordServiceActivity(const PasswordServiceProtocol *Service, PasswordServiceActivity *Activity) {
  if (Service == nullptr || Activity == nullptr) return EFI_INVALID_PARAMETER;
  *Activity = reinterpret_cast<const PasswordService *>(Service)->Activity;
  return EFI_SUCCESS;
}

}  // namespace platform
