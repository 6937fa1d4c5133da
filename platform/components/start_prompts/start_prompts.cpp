#include "platform/components/start_prompts/start_prompts.h"

#include "platform/components/password_notify/password_prompts.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "uefi/platform/password_service_protocol.h"

namespace platform {
namespace {

// Reads a Setup variable of exactly Size bytes; false when it is missing or
// of another size (the caller then takes the defaults).
BOOLEAN ReadSetting(EFI_SYSTEM_TABLE *st, const CHAR16 *name, UINT8 *bytes, UINTN size) {
  ZeroBytes(bytes, size);
  if (st == nullptr || st->RuntimeServices == nullptr) return FALSE;
  UINTN got = size;
  if (st->RuntimeServices->GetVariable(name, &kSetupVariableGuid, nullptr, &got, bytes) != EFI_SUCCESS || got != size) {
    ZeroBytes(bytes, size);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN AdministratorSet(EFI_SYSTEM_TABLE *st) {
  if (st == nullptr || st->BootServices == nullptr) return FALSE;
  VOID *protocol = nullptr;
  if (EFI_ERROR(st->BootServices->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &protocol)) ||
      protocol == nullptr) {
    return FALSE;
  }
  PasswordServiceProtocol *service = static_cast<PasswordServiceProtocol *>(protocol);
  PasswordInfo info;
  ZeroBytes(&info, sizeof(info));
  UINTN size = sizeof(info);
  UINT64 count = 0;
  return service->GetPasswordInfo(u"AdminPW", u"", &size, &info, &count) == EFI_SUCCESS && count == 1 ? TRUE : FALSE;
}

}  // namespace

const CHAR16 *StartPathTitle(StartPath Path) {
  switch (Path) {
    case kStartSetup: return u"Setup";
    case kStartBootMenu: return u"Boot Menu";
    case kStartSystemRecovery: return u"System Recovery";
    case kStartNetworkBoot: return u"Network Boot";
  }
  return u"";
}

BOOLEAN StartPathAsksAdministrator(StartPath Path, const UINT8 *Options, UINTN Size, BOOLEAN AdministratorSet) {
  if (!AdministratorSet || Options == nullptr || Size < kSecurityOptionsSize) return FALSE;
  switch (Path) {
    case kStartBootMenu: return Options[kBootMenuPromptByte] != 0 ? TRUE : FALSE;
    case kStartSystemRecovery: return Options[kSystemRecoveryPromptByte] != 0 ? TRUE : FALSE;
    case kStartNetworkBoot: return Options[kNetworkBootPromptByte] != 0 ? TRUE : FALSE;
    case kStartSetup: break;
  }
  return FALSE;
}

BOOLEAN StartCauseAsksPowerOn(StartCause Cause, const UINT8 *Policy, UINTN Size) {
  if (Cause != kStartByWakeOnLan) return TRUE;
  return Policy != nullptr && Size == 1 && Policy[0] == kWakeOnLanBypassPassword ? FALSE : TRUE;
}

EFI_STATUS AskStartPathPassword(EFI_SYSTEM_TABLE *SystemTable, StartPath Path) {
  if (Path != kStartBootMenu && Path != kStartSystemRecovery && Path != kStartNetworkBoot) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 options[kSecurityOptionsSize];
  BOOLEAN read = ReadSetting(SystemTable, u"VO_SecurityOptions", options, sizeof(options));
  if (!StartPathAsksAdministrator(Path, read ? options : nullptr, sizeof(options), AdministratorSet(SystemTable))) {
    return EFI_SUCCESS;
  }
  const CHAR16 *title = StartPathTitle(Path);
  EFI_STATUS status = AskAdministratorPassword(SystemTable, title);
  // EFI_NOT_FOUND: the password went away since it was looked up; nothing
  // is left to ask.
  if (status == EFI_SUCCESS || status == EFI_NOT_FOUND) return EFI_SUCCESS;
  TellPasswordMessage(SystemTable, title, start_text::kRefused1, start_text::kRefused2);
  return EFI_ACCESS_DENIED;
}

EFI_STATUS AskPowerOnPasswordAtStart(EFI_SYSTEM_TABLE *SystemTable, StartCause Cause) {
  UINT8 policy[1];
  BOOLEAN read = ReadSetting(SystemTable, u"WakeOnLanPowerOnPasswordPolicy", policy, sizeof(policy));
  if (!StartCauseAsksPowerOn(Cause, read ? policy : nullptr, sizeof(policy))) return EFI_SUCCESS;
  return AskPowerOnPassword(SystemTable);
}

}  // namespace platform
