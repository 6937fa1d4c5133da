// Boot settings the platform's early boot code reads from CMOS before UEFI
// variables can be read: the fast-boot flag and the request to start the
// option-ROM management application. The two boot-setting handlers act on
// every callback the dispatch passes to them but the default actions (see
// FastBootHandler): each call mirrors the browser's pending state again. The
// option-ROM management request acts on the selection only
// (driver/core/question_table.h): a restart when its form opens would leave
// the user no way to see the form.
#include "driver/launch/cmos_handlers.h"

#include "driver/base/locate.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/question_handler.h"
#include "driver/hii/browser_data.h"
#include "driver/launch/cmos.h"
#include "uefi/platform/setup_exit_protocol.h"
#include "uefi/protocol/hii_config_access.h"

namespace {

// VO_BootOptions byte 2: the "Fast Boot" checkbox.
constexpr UINTN kBootOptionsFastBoot = 2;

// Bit 0 of the boot flags follows the checkbox: set only for the value 1;
// bits 1 to 7 stay.
VOID WriteFastBootFlag(UINT8 checkbox) {
  UINT8 flags = ReadCmosByte(kCmosBootFlags);
  if (checkbox == 1) {
    flags = static_cast<UINT8>(flags | kCmosFastBootBit);
  } else {
    flags = static_cast<UINT8>(flags & ~kCmosFastBootBit);
  }
  WriteCmosByte(kCmosBootFlags, &flags);
}

}  // namespace

// Any callback for the launch policy clears the fast-boot flag; the new
// policy value is not looked at.
EFI_STATUS EFIAPI OptionRomPolicyHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, OptionRomPolicyHandler, &answer)) return answer;
  UINT8 flags = ReadCmosByte(kCmosBootFlags);
  flags = static_cast<UINT8>(flags & ~kCmosFastBootBit);
  WriteCmosByte(kCmosBootFlags, &flags);
  return EFI_SUCCESS;
}

// Copies the browser's pending "Fast Boot" value into the fast-boot flag:
// set only for the value 1. EFI_NOT_FOUND, CMOS untouched, when the browser
// yields no VO_BootOptions data.
//
// A browser that loads defaults (F9) takes the value of a callback that
// answers EFI_SUCCESS as the question's default; this one supplies none, so
// it answers the default actions with EFI_UNSUPPORTED and leaves CMOS alone:
// the checkbox then gets the default of the forms, and the flag follows at
// the next callback.
EFI_STATUS EFIAPI FastBootHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, FastBootHandler, &answer)) return answer;
  if (Args->Action >= EFI_BROWSER_ACTION_DEFAULT_STANDARD) return EFI_UNSUPPORTED;
  const SetupVarstore &store = SetupVarstoreOf(SetupVarstoreIndex::VO_BootOptions);
  UINT8 bootOptions[setup_variable_size::kVO_BootOptions] = {};
  if (!GetBrowserVarstore(store.Guid, store.Name, sizeof(bootOptions), bootOptions)) return EFI_NOT_FOUND;
  WriteFastBootFlag(bootOptions[kBootOptionsFastBoot]);
  return EFI_SUCCESS;
}

VOID MirrorStoredFastBoot() {
  const SetupVarstore &store = SetupVarstoreOf(SetupVarstoreIndex::VO_BootOptions);
  PoolBuffer<UINT8> data;
  UINTN size = 0;
  UINT8 fastBoot = 0;
  if (!EFI_ERROR(ReadVariableAlloc(store.Name, store.Guid, &data, &size)) && size > kBootOptionsFastBoot) {
    fastBoot = data.Get()[kBootOptionsFastBoot];
  }
  WriteFastBootFlag(fastBoot);
}

// With the consent of SetupExitProtocol (located afresh), writes the
// option-ROM management request and restarts the machine; without it the
// user stays in Setup and nothing changes.
EFI_STATUS EFIAPI OptionRomManagementHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, OptionRomManagementHandler, &answer)) return answer;
  auto *exit = static_cast<SetupExitProtocol *>(LocateInterface(&kSetupExitProtocolGuid));
  if (exit == nullptr) return EFI_SUCCESS;
  if (exit->PrepareOptionRomManagement == nullptr || !exit->PrepareOptionRomManagement()) return EFI_SUCCESS;
  const UINT8 request = kCmosOptionRomManagementRequest;
  const UINT8 zero = 0;
  WriteCmosByte(kCmosOptionRomRequest, &request);
  WriteCmosByte(kCmosOptionRomRequestLow, &zero);
  WriteCmosByte(kCmosOptionRomRequestHigh, &zero);
  gServices.RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
