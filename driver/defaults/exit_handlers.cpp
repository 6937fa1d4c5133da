// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/defaults/exit_handlers.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI SaveCustomDefaultsHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1003};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ApplyCustomDefaultsHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1004};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ApplyFactoryDefaultsHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1005};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI IgnoreChangesHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1006};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SaveChangesHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1007};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

