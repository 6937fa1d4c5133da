// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/launch/cmos_handlers.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI OptionRomPolicyHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x3001};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FastBootHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x3002};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI OptionRomManagementHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0xF001};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

