#include "driver/core/question_table.h"

#include "content/question_ids.h"
#include "driver/core/question_handler.h"
#include "driver/defaults/exit_handlers.h"
#include "driver/launch/cmos_handlers.h"
#include "driver/launch/launch_handlers.h"
#include "driver/machine_data/machine_data_handlers.h"
#include "driver/security/password_handlers.h"
#include "driver/security/restore_security.h"

namespace {

constexpr HandlerActs kOnSelection = HandlerActs::OnSelectionOnly;
constexpr HandlerActs kOnEveryCall = HandlerActs::OnEveryCall;

}  // namespace

const QuestionHandlerEntry kQuestionHandlers[kQuestionHandlerCount] = {
    {question_id::kSystemDiagnostics, SystemDiagnosticsHandler, kOnSelection},
    {question_id::kLocalMediaUpdate, LocalMediaUpdateHandler, kOnSelection},
    {question_id::kSaveCustomDefaults, SaveCustomDefaultsHandler, kOnSelection},
    {question_id::kApplyCustomDefaults, ApplyCustomDefaultsHandler, kOnSelection},
    {question_id::kApplyFactoryDefaults, ApplyFactoryDefaultsHandler, kOnSelection},
    {question_id::kRestoreSecurity, RestoreSecurityHandler, kOnSelection},
    {question_id::kRestoreSecurityConfirm, RestoreSecurityHandler, kOnSelection},
    {question_id::kIgnoreChanges, IgnoreChangesHandler, kOnSelection},
    {question_id::kSaveChanges, SaveChangesHandler, kOnSelection},
    {question_id::kAssetTag, SystemIdHandler, kOnSelection},
    {question_id::kOwnershipTag, SystemIdHandler, kOnSelection},
    {question_id::kCreateAdminPassword, CreateAdminPasswordHandler, kOnSelection},
    {question_id::kCreatePowerOnPassword, CreatePowerOnPasswordHandler, kOnSelection},
    {question_id::kChangeAdminPassword, ChangeAdminPasswordHandler, kOnSelection},
    {question_id::kChangePowerOnPassword, ChangePowerOnPasswordHandler, kOnSelection},
    {question_id::kOptionRomPolicy, OptionRomPolicyHandler, kOnEveryCall},
    {question_id::kOptionRomManagement, OptionRomManagementHandler, kOnSelection},
    {question_id::kFastBoot, FastBootHandler, kOnEveryCall},
    {question_id::kFeatureByte, FeatureByteHandler, kOnSelection},
    {question_id::kBuildId, BuildIdHandler, kOnSelection},
    {question_id::kSerialNumber, MachineDataHandler, kOnSelection},
    {question_id::kSkuNumber, MachineDataHandler, kOnSelection},
    {question_id::kProductFamily, MachineDataHandler, kOnSelection},
    {question_id::kSystemBoardCtNumber, MachineDataHandler, kOnSelection},
    {question_id::kProductName, MachineDataHandler, kOnSelection},
};

BOOLEAN OpenQuestionHandler(const HandlerArgs *Args, QuestionHandler Self, EFI_STATUS *Answer) {
  *Answer = EFI_INVALID_PARAMETER;
  if (Args == nullptr) return FALSE;
  const UINT16 questionId = HandlerQuestionId(Args);
  for (const QuestionHandlerEntry &row : kQuestionHandlers) {
    if (row.Handler != Self || row.QuestionId != questionId) continue;
    if (row.Acts == HandlerActs::OnSelectionOnly && Args->Action != EFI_BROWSER_ACTION_CHANGING) {
      *Answer = EFI_SUCCESS;
      return FALSE;
    }
    return TRUE;
  }
  return FALSE;
}
