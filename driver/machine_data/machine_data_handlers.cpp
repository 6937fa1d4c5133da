// The question handlers of the machine-data and System IDs forms: each runs
// its editor when the user selects the question.
#include "driver/machine_data/machine_data_handlers.h"

#include "driver/core/question_handler.h"
#include "driver/machine_data/build_id_editor.h"
#include "driver/machine_data/feature_byte_editor.h"
#include "driver/machine_data/machine_data_editor.h"
#include "driver/machine_data/system_id_editor.h"

EFI_STATUS EFIAPI SystemIdHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, SystemIdHandler, &answer)) return answer;
  return EditSystemId(HandlerQuestionId(Args));
}

EFI_STATUS EFIAPI FeatureByteHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, FeatureByteHandler, &answer)) return answer;
  return EditFeatureByte();
}

EFI_STATUS EFIAPI BuildIdHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, BuildIdHandler, &answer)) return answer;
  return EditBuildId();
}

EFI_STATUS EFIAPI MachineDataHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, MachineDataHandler, &answer)) return answer;
  return EditMachineData(HandlerQuestionId(Args));
}
