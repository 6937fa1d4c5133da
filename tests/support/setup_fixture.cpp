/*
 * Builds the test machine from the virtual Profile, so a derived fixture changes the machine by
 * overriding that method, and gives tests access to the running driver's formsets and settings
 * flag.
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
    // Also the result when the driver has not been started and the protocol is not installed yet.
    return nullptr;
  }
  return protocol->GetFormsetHiiHandle(&formsetGuid);
}

void SetupTest::AllowSettingChanges() {
  constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};
  // A missing variable starts as five zero bytes; an existing one keeps its other bytes.
  std::vector<UINT8> flags = GetVariable(u"SetupMiscMemFlags", kSetupGuid).value_or(std::vector<UINT8>(5, 0));
  ASSERT_FALSE(flags.empty());
  flags[0] = 1;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SetupMiscMemFlags", kSetupGuid,
                                     EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, flags));
}
