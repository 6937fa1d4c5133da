// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/launch/launch_handlers.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI SystemDiagnosticsHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1001};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LocalMediaUpdateHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1002};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

