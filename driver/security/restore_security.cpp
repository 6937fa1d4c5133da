// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/security/restore_security.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI RestoreSecurityHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x201C, 0x201D};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

