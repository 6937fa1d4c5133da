#include "driver/machine_data/build_id_editor.h"

#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/machine_data/field_editor.h"

namespace {

constexpr TextField kBuildIdField = {&FactoryVariableGuid, u"BuildId", setup_variable_size::kBuildId, 0, 55,
                                     kStrBuildId,          TRUE};
static_assert(setup_variable_size::kBuildId == 112);

}  // namespace

EFI_STATUS EditBuildId() { return EditTextField(&kBuildIdField, nullptr); }
