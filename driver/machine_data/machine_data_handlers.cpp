// The question handlers of the machine-data and System IDs forms. Each checks
// that the call is its own, then runs its editor when the user selects the
// question (the browser calls these questions when their form opens too).
#include "driver/machine_data/machine_data_handlers.h"

#include "driver/base/memory.h"
#include "driver/core/question_table.h"
#include "driver/machine_data/build_id_editor.h"
#include "driver/machine_data/feature_byte_editor.h"
#include "driver/machine_data/machine_data_editor.h"
#include "driver/machine_data/system_id_editor.h"

namespace {

UINT16 QuestionIdOf(const HandlerArgs *args) {
  UINT16 id;
  MemCopy(&id, &args->QuestionId, sizeof(id));
  return id;
}

}  // namespace

EFI_STATUS EFIAPI SystemIdHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x2000, 0x2005};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!HandlerSelected(Args)) return EFI_SUCCESS;
  return EditSystemId(QuestionIdOf(Args));
}

EFI_STATUS EFIAPI FeatureByteHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1008};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!HandlerSelected(Args)) return EFI_SUCCESS;
  return EditFeatureByte();
}

EFI_STATUS EFIAPI BuildIdHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x1009};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!HandlerSelected(Args)) return EFI_SUCCESS;
  return EditBuildId();
}

EFI_STATUS EFIAPI MachineDataHandler(HandlerArgs *Args) {
  static constexpr UINT16 kIds[] = {0x100A, 0x100B, 0x100C, 0x100D, 0x100E};
  if (!HandlerArgsFor(Args, kIds)) return EFI_INVALID_PARAMETER;
  if (!HandlerSelected(Args)) return EFI_SUCCESS;
  return EditMachineData(QuestionIdOf(Args));
}
