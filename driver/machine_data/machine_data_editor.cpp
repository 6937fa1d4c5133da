#include "driver/machine_data/machine_data_editor.h"

#include "content/question_ids.h"
#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/machine_data/field_editor.h"

namespace {

// VO_MUD: five slots, one per question of kMachineDataQuestions; the last 16
// bytes (from 374) are not edited here.
constexpr UINT16 kMachineDataQuestions[] = {question_id::kSerialNumber, question_id::kSkuNumber,
                                            question_id::kProductFamily, question_id::kSystemBoardCtNumber,
                                            question_id::kProductName};
constexpr TextField kMachineDataFields[] = {
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 0, 33, kStrSerialNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 66, 49, kStrSkuNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 164, 49, kStrProductFamilyTitle, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 262, 15, kStrSystemBoardCtNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 292, 41, kStrProductName, TRUE},
};
static_assert(setup_variable_size::kVO_MUD == 390);
static_assert(sizeof(kMachineDataQuestions) / sizeof(kMachineDataQuestions[0]) ==
              sizeof(kMachineDataFields) / sizeof(kMachineDataFields[0]));

}  // namespace

EFI_STATUS EditMachineData(UINT16 QuestionId) {
  for (UINTN i = 0; i < sizeof(kMachineDataQuestions) / sizeof(kMachineDataQuestions[0]); ++i) {
    if (kMachineDataQuestions[i] == QuestionId) return EditTextField(&kMachineDataFields[i], nullptr);
  }
  return EFI_INVALID_PARAMETER;
}
