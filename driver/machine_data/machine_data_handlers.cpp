// Handlers not built yet: each checks that the call is its own and
// answers EFI_UNSUPPORTED.
#include "driver/machine_data/machine_data_handlers.h"

#include "driver/core/question_table.h"

EFI_STATUS EFIAPI SystemIdHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2000, 0x2005};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FeatureByteHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1008};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BuildIdHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1009};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI MachineDataHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x100A, 0x100B, 0x100C, 0x100D, 0x100E};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

