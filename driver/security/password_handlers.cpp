// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/security/password_handlers.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI CreateAdminPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2027};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CreatePowerOnPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2028};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ChangeAdminPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2015};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ChangePowerOnPasswordHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2014};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

