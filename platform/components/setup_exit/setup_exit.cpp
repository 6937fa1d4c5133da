// PrepareOptionRomManagement carries no instance pointer: it reaches the
// record through the one pointer InstallSetupExit sets (each install, each
// boot on the host, replaces it).
#include "platform/components/setup_exit/setup_exit.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"

namespace platform {
namespace {

struct SetupExit {
  SetupExitProtocol Protocol;  // first: the record is found from This
  SubmitBrowserChanges Submit;
  VOID *Context;
  SetupExitActivity Activity;
};

SetupExit *gSetupExit = nullptr;

// Counts the call before trying the submit, so refused calls show up in PrepareExitCalls but not
// in SubmitsSaved. The cast from This works only while Protocol is the first member of SetupExit.
BOOLEAN EFIAPI PrepareExit(SetupExitProtocol *This) {
  if (This == nullptr) return FALSE;
  SetupExit *self = reinterpret_cast<SetupExit *>(This);
  ++self->Activity.PrepareExitCalls;
  if (self->Submit == nullptr || EFI_ERROR(self->Submit(self->Context))) return FALSE;
  ++self->Activity.SubmitsSaved;
  return TRUE;
}

BOOLEAN EFIAPI PrepareOptionRomManagement() {
  // The request is answered TRUE even when no record is installed; it is just not counted then.
  if (gSetupExit != nullptr) ++gSetupExit->Activity.OptionRomRequests;
  return TRUE;
}

}  // namespace

EFI_STATUS InstallSetupExit(EFI_SYSTEM_TABLE *SystemTable, SubmitBrowserChanges Submit, VOID *Context) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  SetupExit *self = static_cast<SetupExit *>(AllocateZeroed(bs, sizeof(SetupExit)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->Protocol.PrepareExit = PrepareExit;
  self->Protocol.PrepareOptionRomManagement = PrepareOptionRomManagement;
  self->Submit = Submit;
  self->Context = Context;

  EFI_STATUS status = InstallInstance(bs, nullptr, &kSetupExitProtocolGuid, &self->Protocol, self);
  if (EFI_ERROR(status)) return status;
  // Set only after the installation succeeded, so a failed install leaves the pointer at the
  // earlier record, or null.
  gSetupExit = self;
  return EFI_SUCCESS;
}

// Exit must be the interface that InstallSetupExit installed, since it is cast back to the record
// around it. The caller gets a copy of the counters, which later calls do not update.
EFI_STATUS GetSetupExitActivity(const SetupExitProtocol *Exit, SetupExitActivity *Activity) {
  if (Exit == nullptr || Activity == nullptr) return EFI_INVALID_PARAMETER;
  *Activity = reinterpret_cast<const SetupExit *>(Exit)->Activity;
  return EFI_SUCCESS;
}

}  // namespace platform
