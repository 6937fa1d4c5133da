#include "driver/machine_data/feature_byte_editor.h"

#include "content/string_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/smm_channel.h"
#include "driver/hii/popup.h"
#include "driver/machine_data/field_editor.h"

namespace {

constexpr UINT16 kFeatureByteChars = 250;
static_assert(setup_variable_size::kFactoryConfig == kFeatureByteChars * sizeof(CHAR16));

constexpr TextField kFeatureByteField = {&FactoryVariableGuid,
                                         u"FactoryConfig",
                                         setup_variable_size::kFactoryConfig,
                                         0,
                                         kFeatureByteChars,
                                         kStrFeatureByte,
                                         FALSE};

EFI_STATUS CheckFeatureByteText(CHAR16 *Text) {
  // The channel reads the text up to its terminator: a stored text that
  // fills the whole slot is ended at the slot's last character.
  Text[kFeatureByteChars - 1] = 0;
  FactoryDataRequest request = {kFactoryDataCheckFeatureByte, Text, EFI_INVALID_PARAMETER};
  if (SubmitFactoryData(&request) == EFI_SUCCESS) return EFI_SUCCESS;
  MessageBox(kStrFeatureByte, 0, 0, kStrOk, 1, kStrInvalidFeatureByte);
  return EFI_CRC_ERROR;
}

}  // namespace

EFI_STATUS EditFeatureByte() { return EditTextField(&kFeatureByteField, CheckFeatureByteText); }
