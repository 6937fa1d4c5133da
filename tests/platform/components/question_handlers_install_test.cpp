// The installs of the platform's Replicated Setup, network settings,
// electronic label, storage mode, device and drive password handlers with every allocation failing in turn (the firmware services
// counted too): EFI_OUT_OF_RESOURCES, nothing held and no handler
// registered; a whole install registers every one of its questions.
#include <vector>

#include "platform/components/callback_registry/callback_registry.h"
#include "platform/components/drive_password/drive_password.h"
#include "platform/components/electronic_labels/electronic_labels.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/components/replicated_setup/replicated_setup.h"
#include "platform/components/platform_devices/platform_devices.h"
#include "platform/components/storage_mode/storage_mode.h"
#include "tests/support/host_fixture.h"

namespace {

class QuestionHandlersInstall : public HostTest {
 protected:
  UINTN HandleCount() {
    UINTN size = 0;
    BootServices()->LocateHandle(AllHandles, nullptr, nullptr, &size, nullptr);
    return size / sizeof(EFI_HANDLE);
  }
  std::vector<size_t> Holdings() { return {Pool().LiveBlocks(), Pool().LivePages(), HandleCount()}; }
};

TEST_F(QuestionHandlersInstall, AFailedInstallHoldsNothingAndRegistersNothing) {
  const struct {
    const char *name;
    EFI_STATUS (*install)(EFI_SYSTEM_TABLE *);
    std::vector<UINTN> questions;
  } cases[] = {
      {"replicated setup", platform::InstallReplicatedSetup, {0x100F, 0x1010}},
      {"network settings", platform::InstallNetworkSettings,
       {0x7003, 0x7100, 0x7101, 0x7103, 0x7104, 0x7105, 0x3017, 0x7005, 0x7002, 0x7006}},
      {"electronic labels", platform::InstallElectronicLabels,
       {0x8500, 0x8501, 0x8502, 0x8503, 0x8504, 0x8505, 0x8506, 0x8507, 0x8508}},
      {"storage mode", platform::InstallStorageMode, {0x3010}},
      {"platform devices", platform::InstallPlatformDevices, {0x860a, 0x850c, 0x8514}},
      {"drive passwords", platform::InstallDrivePassword,
       {0x2022, 0x2020, 0x2021, 0x201E, 0x201F, 0x2026, 0x301B, 0x2040, 0x204F}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reboot();
    EXPECT_EQ(EFI_NOT_FOUND, c.install(SystemTable()));  // no registry yet
    ASSERT_EQ(EFI_SUCCESS, platform::InstallCallbackRegistry(SystemTable()));
    CallbackRegistryProtocol *registry = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&registry)));
    Pool().SetServiceAllocations(true);
    std::vector<size_t> before = Holdings();
    uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = c.install(SystemTable());
      if (status == EFI_SUCCESS) return;
      EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
      EXPECT_EQ(before, Holdings()) << "allocation " << nth;
      for (UINTN q : c.questions) {
        QuestionHandler handler = nullptr;
        EXPECT_EQ(EFI_NOT_FOUND, registry->FindQuestionHandler(q, &handler)) << "allocation " << nth << ", " << q;
      }
    });
    Pool().SetServiceAllocations(false);
    EXPECT_GT(hits, 0u);
    for (UINTN q : c.questions) {
      QuestionHandler handler = nullptr;
      EXPECT_EQ(EFI_SUCCESS, registry->FindQuestionHandler(q, &handler)) << q;
      EXPECT_NE(nullptr, handler) << q;
    }
  }
}

}  // namespace
