/*
 * Binds question ids to handler functions and gives the handlers a shared test of the id they were
 * called with. SetupCallback passes the table to the callback registry, which later returns the
 * matching handler.
 */
#include "driver/core/question_table.h"

#include "driver/base/memory.h"
#include "driver/defaults/exit_handlers.h"
#include "driver/launch/launch_handlers.h"
#include "driver/launch/cmos_handlers.h"
#include "driver/machine_data/machine_data_handlers.h"
#include "driver/security/password_handlers.h"
#include "driver/security/restore_security.h"

// The number of rows must equal kQuestionHandlerCount. Extra rows do not compile, but missing ones
// would become zero rows, registered as id 0 with a null handler. One handler may serve several
// ids, as MachineDataHandler does for 0x100A to 0x100E.
const QuestionHandlerEntry kQuestionHandlers[kQuestionHandlerCount] = {
    {0x1001, SystemDiagnosticsHandler},
    {0x1002, LocalMediaUpdateHandler},
    {0x1003, SaveCustomDefaultsHandler},
    {0x1004, ApplyCustomDefaultsHandler},
    {0x1005, ApplyFactoryDefaultsHandler},
    {0x201C, RestoreSecurityHandler},
    {0x201D, RestoreSecurityHandler},
    {0x1006, IgnoreChangesHandler},
    {0x1007, SaveChangesHandler},
    {0x2000, SystemIdHandler},
    {0x2005, SystemIdHandler},
    {0x2027, CreateAdminPasswordHandler},
    {0x2028, CreatePowerOnPasswordHandler},
    {0x2015, ChangeAdminPasswordHandler},
    {0x2014, ChangePowerOnPasswordHandler},
    {0x3001, OptionRomPolicyHandler},
    {0xF001, OptionRomManagementHandler},
    {0x3002, FastBootHandler},
    {0x1008, FeatureByteHandler},
    {0x1009, BuildIdHandler},
    {0x100A, MachineDataHandler},
    {0x100B, MachineDataHandler},
    {0x100C, MachineDataHandler},
    {0x100D, MachineDataHandler},
    {0x100E, MachineDataHandler},
};

bool HandlerArgsFor(const HandlerArgs *Args, const UINT16 *Ids, UINTN IdCount) {
  if (Args == nullptr) return false;
  UINT16 questionId;
  // Copied bytewise, so the field needs no particular alignment.
  MemCopy(&questionId, &Args->QuestionId, sizeof(questionId));
  for (UINTN i = 0; i < IdCount; ++i) {
    if (Ids[i] == questionId) return true;
  }
  return false;
}
