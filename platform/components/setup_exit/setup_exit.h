// SetupExitProtocol stand-in. PrepareExit has the form browser submit its
// pending changes through a hook the platform set-up gives (the browser's own
// submit path); it answers TRUE when the submit worked, FALSE without a hook
// or when the browser refused. PrepareOptionRomManagement answers TRUE: this
// platform starts the option-ROM management application on request.
#pragma once

#include "uefi/platform/setup_exit_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Submits the browser's pending changes; EFI_SUCCESS when all were saved.
typedef EFI_STATUS(EFIAPI *SubmitBrowserChanges)(VOID *Context);

struct SetupExitActivity {
  UINTN PrepareExitCalls;
  UINTN SubmitsSaved;  // PrepareExit calls that answered TRUE
  UINTN OptionRomRequests;
};

// Installs SetupExitProtocol on a new handle; once per boot. Submit may be
// null (PrepareExit then answers FALSE). EFI_OUT_OF_RESOURCES when the record
// cannot be allocated.
EFI_STATUS InstallSetupExit(EFI_SYSTEM_TABLE *SystemTable, SubmitBrowserChanges Submit, VOID *Context);

// What the installed instance Exit was asked to do. EFI_INVALID_PARAMETER for
// a null argument.
EFI_STATUS GetSetupExitActivity(const SetupExitProtocol *Exit, SetupExitActivity *Activity);

}  // namespace platform
