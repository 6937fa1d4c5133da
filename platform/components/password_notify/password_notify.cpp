#include "platform/components/password_notify/password_notify.h"

#include "platform/components/password_notify/password_prompts.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/support/browser_byte.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/setup_ready_notify.h"
#include "uefi/platform/password_service_protocol.h"

namespace platform {
namespace {

// Without the non-volatile attribute the variables do not survive a reset, so the flags are built
// anew on each boot.
constexpr UINT32 kVolatileFlags = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN kMiscMemFlagsSize = 5;
constexpr UINTN kPwDisplaySize = 2;

struct PasswordNotify {
  PasswordNotifyProtocol Protocol;  // first
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
  SetupAccess Access;  // decided once per boot, at the first "ready" signal
};

PasswordNotify *gNotify = nullptr;

// Reads Size bytes of a flag variable; missing or odd-size gives zeros.
VOID ReadFlags(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINT8 *bytes, UINTN size) {
  ZeroBytes(bytes, size);
  UINTN got = size;
  // GetVariable changes got to the stored size. A 3-byte variable read into 5 bytes succeeds with
  // got 3, and the part already copied is cleared again.
  if (rt->GetVariable(name, &kSetupVariableGuid, nullptr, &got, bytes) != EFI_SUCCESS || got != size) {
    ZeroBytes(bytes, size);
  }
}

// 1 when the service reports the password Name set.
UINT8 Installed(PasswordServiceProtocol *service, const CHAR16 *name) {
  PasswordInfo info;
  ZeroBytes(&info, sizeof(info));
  UINTN size = sizeof(info);
  UINT64 count = 0;
  EFI_STATUS status = service->GetPasswordInfo(name, u"", &size, &info, &count);
  // Any error, or a count other than 1, is reported as not set.
  return status == EFI_SUCCESS && count == 1 ? 1 : 0;
}

// Gives the index of the password's byte in SetupMiscMemFlags, with 0 for an unknown name. Both
// strings must end at the same index, so "AdminPW2" does not match "AdminPW".
UINTN PresenceByte(const CHAR16 *name) {
  const CHAR16 *admin = u"AdminPW";
  const CHAR16 *powerOn = u"PowerOnPW";
  UINTN i = 0;
  while (name[i] != 0 && name[i] == admin[i]) ++i;
  if (name[i] == 0 && admin[i] == 0) return 1;
  i = 0;
  while (name[i] != 0 && name[i] == powerOn[i]) ++i;
  if (name[i] == 0 && powerOn[i] == 0) return 2;
  return 0;
}

EFI_STATUS EFIAPI Reserved0() { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI PasswordPresenceChanged(const CHAR16 *Name, UINT8 Installed) {
  PasswordNotify *notify = gNotify;
  if (notify == nullptr) return EFI_NOT_READY;
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  UINTN offset = PresenceByte(Name);
  if (offset == 0) return EFI_INVALID_PARAMETER;
  UINT8 value = Installed != 0 ? 1 : 0;
  EFI_RUNTIME_SERVICES *rt = notify->SystemTable->RuntimeServices;
  UINT8 flags[kMiscMemFlagsSize];
  ReadFlags(rt, u"SetupMiscMemFlags", flags, sizeof(flags));
  flags[offset] = value;
  EFI_STATUS status = rt->SetVariable(u"SetupMiscMemFlags", &kSetupVariableGuid, kVolatileFlags, sizeof(flags), flags);
  SetBrowserPendingByte(notify->SystemTable->BootServices, &kSetupVariableGuid, u"SetupMiscMemFlags", offset, value);
  return status;
}

VOID EFIAPI OnSetupInfoReady(EFI_EVENT Event, VOID *Context) {
  EFI_SYSTEM_TABLE *st = static_cast<EFI_SYSTEM_TABLE *>(Context);
  PasswordNotify *notify = gNotify;
  if (notify != nullptr && notify->Access == kSetupAccessUndecided) notify->Access = AskSetupAccess(st);
  RefreshPasswordPresence(st);
}

}  // namespace

VOID RefreshPasswordPresence(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr) return;
  EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
  UINT8 flags[kMiscMemFlagsSize];
  UINT8 display[kPwDisplaySize] = {};
  ReadFlags(rt, u"SetupMiscMemFlags", flags, sizeof(flags));
  // Until the Administrator password was asked for (or found not set),
  // settings stay locked.
  flags[0] = gNotify != nullptr && gNotify->Access == kSetupAccessFull ? 1 : 0;
  flags[1] = 0;
  flags[2] = 0;
  VOID *protocol = nullptr;
  if (!EFI_ERROR(SystemTable->BootServices->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &protocol)) &&
      protocol != nullptr) {
    PasswordServiceProtocol *service = static_cast<PasswordServiceProtocol *>(protocol);
    flags[1] = Installed(service, u"AdminPW");
    flags[2] = Installed(service, u"PowerOnPW");
    EFI_STATUS access = service->QueryWriteAccess();
    if (access != EFI_SUCCESS && access != EFI_ALREADY_STARTED) display[0] = display[1] = 1;
  }
  rt->SetVariable(u"SetupMiscMemFlags", &kSetupVariableGuid, kVolatileFlags, sizeof(flags), flags);
  rt->SetVariable(u"PwDisplay", &kSetupVariableGuid, kVolatileFlags, sizeof(display), display);
}

SetupAccess CurrentSetupAccess() { return gNotify != nullptr ? gNotify->Access : kSetupAccessUndecided; }

VOID GrantSetupAccess(SetupAccess Access) {
  if (gNotify != nullptr) gNotify->Access = Access;
}

EFI_STATUS InstallPasswordNotify(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  PasswordNotify *notify = static_cast<PasswordNotify *>(AllocateZeroed(bs, sizeof(PasswordNotify)));
  if (notify == nullptr) return EFI_OUT_OF_RESOURCES;
  notify->Protocol.Reserved0 = Reserved0;
  notify->Protocol.PasswordPresenceChanged = PasswordPresenceChanged;
  notify->SystemTable = SystemTable;
  EFI_STATUS status =
      NotifyOnSetupInfoReady(bs, OnSetupInfoReady, SystemTable, &notify->ReadyEvent, &notify->ReadyRegistration);
  if (!EFI_ERROR(status)) {
    EFI_HANDLE handle = nullptr;
    status =
        bs->InstallProtocolInterface(&handle, &kPasswordNotifyProtocolGuid, EFI_NATIVE_INTERFACE, &notify->Protocol);
    if (EFI_ERROR(status)) bs->CloseEvent(notify->ReadyEvent);
  }
  if (EFI_ERROR(status)) {
    bs->FreePool(notify);
    return status;
  }
  gNotify = notify;
  return EFI_SUCCESS;
}

}  // namespace platform
