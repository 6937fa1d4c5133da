#include "driver/security/pending_passwords.h"

#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/core/setup_flags.h"
#include "driver/hii/browser_data.h"
#include "driver/hii/pool.h"
#include "driver/hii/variables.h"
#include "uefi/platform/password_service_protocol.h"

VOID FinishPasswordChanges(BOOLEAN Commit) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(gDriver.BootServices->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &protocol)) ||
      protocol == nullptr) {
    return;
  }
  PasswordServiceProtocol *service = static_cast<PasswordServiceProtocol *>(protocol);

  UINT8 gateBefore = ReadMachineDataGate();
  service->ApplyPendingChanges(Commit, service);
  UINT8 gateAfter = ReadMachineDataGate();
  if (gateBefore != 1 || gateAfter != 0) return;

  VOID *options = nullptr;
  UINTN size = 0;
  if (ReadVariableAlloc(u"VO_SecurityOptions", &SetupVariableGuid, &options, &size) == EFI_SUCCESS &&
      size >= kSecurityOptionsSize) {
    SetBrowserVarstore(&SetupVariableGuid, u"VO_SecurityOptions", kSecurityOptionsSize, options);
  }
  PoolFreeAndClear(&options);
}
