/*
 * Turns a question id into a row of one constant table and passes that row to EditTextField, which
 * does the edit. The rows stand in question-id order, so the id's distance from the first one is
 * the index.
 */
#include "driver/machine_data/machine_data_editor.h"

#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/machine_data/field_editor.h"

namespace {

// VO_MUD: five slots; the last 16 bytes (from 374) are not edited here.
constexpr TextField kMachineDataFields[] = {
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 0, 33, kStrSerialNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 66, 49, kStrSkuNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 164, 49, kStrProductFamilyTitle, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 262, 15, kStrSystemBoardCtNumber, TRUE},
    {&FactoryVariableGuid, u"VO_MUD", setup_variable_size::kVO_MUD, 292, 41, kStrProductName, TRUE},
};
// The slots adjoin: 33 characters take 66 bytes, so the next starts at 66, and the last ends at
// 292 + 82 = 374.
static_assert(setup_variable_size::kVO_MUD == 390);

constexpr UINT16 kFirstQuestion = 0x100A;

}  // namespace

EFI_STATUS EditMachineData(UINT16 QuestionId) {
  // The upper bound follows the table: five rows accept up to 0x100E.
  if (QuestionId < kFirstQuestion ||
      QuestionId >= kFirstQuestion + sizeof(kMachineDataFields) / sizeof(kMachineDataFields[0])) {
    return EFI_INVALID_PARAMETER;
  }
  return EditTextField(&kMachineDataFields[QuestionId - kFirstQuestion], nullptr);
}
