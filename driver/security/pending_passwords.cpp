#include "driver/security/pending_passwords.h"

#include "driver/content/setup_variables.h"
#include "driver/base/locate.h"
#include "driver/core/setup_flags.h"
#include "driver/hii/browser_data.h"
#include "driver/base/pool.h"
#include "driver/base/variable.h"
#include "uefi/platform/password_service_protocol.h"

namespace {
// The bytes of VO_SecurityOptions the policy form shows.
constexpr UINTN kSecurityOptionsBytes = 15;
}  // namespace

EFI_STATUS FinishPasswordChanges(BOOLEAN Commit) {
  auto *service = static_cast<PasswordServiceProtocol *>(LocateInterface(&kPasswordServiceProtocolGuid));
  if (service == nullptr) return EFI_SUCCESS;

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
