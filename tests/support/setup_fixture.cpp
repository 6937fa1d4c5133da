/*
 * Prepares the test machine from a profile that subclasses can override, and finds formset handles
 * through the protocol the driver publishes.
 */
#include "tests/support/setup_fixture.h"

#include "platform/host/profile/profile_setup.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "uefi/platform/formset_handle_protocol.h"

void SetupTest::PrepareMachine(host::Machine &machine) { host::PrepareSetupMachine(machine, Profile()); }

host::PlatformProfile SetupTest::Profile() { return host::DefaultProfile(); }

EFI_HII_HANDLE SetupTest::FormsetHandle(const EFI_GUID &formsetGuid) {
  FormsetHandleProtocol *protocol = nullptr;
  if (BootServices()->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, reinterpret_cast<VOID **>(&protocol)) !=
      EFI_SUCCESS) {
    // Null therefore means either that the protocol is not installed or that the driver has no
    // such formset.
    return nullptr;
  }
  return protocol->GetFormsetHiiHandle(&formsetGuid);
}
