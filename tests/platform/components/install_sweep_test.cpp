// Each component's install with every allocation made to fail in turn, the
// firmware services that allocate (CreateEvent, RegisterProtocolNotify,
// InstallProtocolInterface) counted too: EFI_OUT_OF_RESOURCES, no pool block
// or page left, no new handle and no protocol to be found.
#include <functional>

#include "platform/components/install/platform_components.h"
#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "tests/support/host_fixture.h"
#include "uefi/platform/audio_alert_protocol.h"
#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/platform/info_string_service_protocol.h"
#include "uefi/platform/machine_data_gate_protocol.h"
#include "uefi/platform/password_dialog_protocol.h"
#include "uefi/platform/password_notify_protocol.h"
#include "uefi/platform/password_service_protocol.h"
#include "uefi/platform/platform_feature_protocol.h"
#include "uefi/platform/platform_setup_protocol.h"
#include "uefi/platform/setup_defaults_protocol.h"
#include "uefi/platform/setup_dialog_protocol.h"
#include "uefi/platform/setup_exit_protocol.h"
#include "uefi/platform/setup_info_ready_protocol.h"
#include "uefi/protocol/smm_communication.h"

namespace {

EFI_STATUS EFIAPI Submit(VOID *) { return EFI_SUCCESS; }

struct Install {
  const char *name;
  const EFI_GUID *protocol;
  std::function<EFI_STATUS(EFI_SYSTEM_TABLE *)> install;
};

const UINT8 kFeatureRecord[kPlatformFeatureRecordSize] = {1, 2, 3};
const platform::SmmConfig kSmm = {{1, 1}, 4, 1};

const Install kInstalls[] = {
    {"callback registry", &kCallbackRegistryProtocolGuid, platform::InstallCallbackRegistry},
    {"platform feature", &kPlatformFeatureProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallPlatformFeature(st, kFeatureRecord); }},
    {"machine data gate", &kMachineDataGateProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallMachineDataGate(st, 1); }},
    {"smm communication", &EFI_SMM_COMMUNICATION_PROTOCOL_GUID,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallSmmCommunication(st, &kSmm); }},
    {"password service", &kPasswordServiceProtocolGuid, platform::InstallPasswordService},
    {"password dialog", &kPasswordDialogProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallPasswordDialog(st->BootServices, nullptr); }},
    {"password notify", &kPasswordNotifyProtocolGuid, platform::InstallPasswordNotify},
    {"audio alert", &kAudioAlertProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallAudioAlert(st->BootServices, nullptr); }},
    {"platform setup", &kPlatformSetupProtocolGuid, platform::InstallPlatformSetup},
    {"info string service", &kInfoStringServiceProtocolGuid, platform::InstallInfoStringService},
    {"setup dialog", &kSetupDialogProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) {
       EFI_HANDLE handle = nullptr;
       return platform::InstallSetupDialog(st->BootServices, &handle, nullptr);
     }},
    {"setup defaults", &kSetupDefaultsProtocolGuid, platform::InstallSetupDefaults},
    {"setup exit", &kSetupExitProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallSetupExit(st, Submit, nullptr); }},
    {"setup info ready", &kSetupInfoReadyProtocolGuid, platform::InstallSetupInfoReady},
};

class InstallSweep : public HostTest {
 protected:
  UINTN HandleCount() {
    UINTN size = 0;
    BootServices()->LocateHandle(AllHandles, nullptr, nullptr, &size, nullptr);
    return size / sizeof(EFI_HANDLE);
  }
  bool Installed(const EFI_GUID &guid) {
    VOID *protocol = nullptr;
    return BootServices()->LocateProtocol(&guid, nullptr, &protocol) == EFI_SUCCESS;
  }
};

TEST_F(InstallSweep, EveryFailedAllocationLeavesNothingInstalled) {
  for (const Install &c : kInstalls) {
    SCOPED_TRACE(c.name);
    Reboot();
    Pool().SetServiceAllocations(true);
    size_t blocks = Pool().LiveBlocks();
    size_t pages = Pool().LivePages();
    UINTN handles = HandleCount();
    uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = c.install(SystemTable());
      if (status == EFI_SUCCESS) return;  // the run that reached no failure
      EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
      EXPECT_EQ(blocks, Pool().LiveBlocks()) << "allocation " << nth;
      EXPECT_EQ(pages, Pool().LivePages()) << "allocation " << nth;
      EXPECT_EQ(handles, HandleCount()) << "allocation " << nth;
      EXPECT_FALSE(Installed(*c.protocol)) << "allocation " << nth;
    });
    EXPECT_GT(hits, 0u);
    EXPECT_TRUE(Installed(*c.protocol));
    Pool().SetServiceAllocations(false);
  }
}

}  // namespace
