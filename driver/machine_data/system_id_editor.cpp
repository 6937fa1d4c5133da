#include "driver/machine_data/system_id_editor.h"

#include "content/question_ids.h"
#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/machine_data/field_editor.h"

namespace {

// VO_TAGS: two slots of 81 characters.
constexpr TextField kSystemIdFields[] = {
    {&SetupVariableGuid, u"VO_TAGS", setup_variable_size::kVO_TAGS, 0, 81, kStrAssetTrackingNumber, TRUE},
    {&SetupVariableGuid, u"VO_TAGS", setup_variable_size::kVO_TAGS, 162, 81, kStrOwnershipTag, TRUE},
};
// 81 characters take 162 bytes, so two slots fill the variable exactly.
static_assert(setup_variable_size::kVO_TAGS == 324);

}  // namespace

EFI_STATUS EditSystemId(UINT16 QuestionId) {
  switch (QuestionId) {
    case question_id::kAssetTag: return EditTextField(&kSystemIdFields[0], nullptr);
    case question_id::kOwnershipTag: return EditTextField(&kSystemIdFields[1], nullptr);
    default: return EFI_INVALID_PARAMETER;
  }
}
