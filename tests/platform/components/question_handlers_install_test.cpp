// The installs of the platform's Replicated Setup, network settings,
// electronic label, storage mode, device, drive password and secure erase handlers with every allocation failing in
// turn (the firmware services counted too): EFI_OUT_OF_RESOURCES, nothing held and no handler registered; a whole
// install registers every one of its questions.
#include <vector>

#include "content/question_ids.h"
#include "platform/components/callback_registry/callback_registry.h"
#include "platform/components/drive_password/drive_list.h"
#include "platform/components/drive_password/drive_password.h"
#include "platform/components/electronic_labels/electronic_labels.h"
#include "platform/components/install/default_config.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/components/platform_devices/platform_devices.h"
#include "platform/components/replicated_setup/replicated_setup.h"
#include "platform/components/secure_erase/secure_erase.h"
#include "platform/components/storage_mode/storage_mode.h"
#include "tests/support/host_fixture.h"

namespace {

class QuestionHandlersInstall : public HostTest {};

TEST_F(QuestionHandlersInstall, AFailedInstallHoldsNothingAndRegistersNothing) {
  const struct {
    const char *name;
    EFI_STATUS (*install)(EFI_SYSTEM_TABLE *);
    std::vector<UINTN> questions;
  } cases[] = {
      {"replicated setup",
       platform::InstallReplicatedSetup,
       {question_id::kBackupSettings, question_id::kRestoreSettings}},
      {"network settings",
       platform::InstallNetworkSettings,
       {question_id::kEditCustomUrl, question_id::kEditProxy, question_id::kDnsAddresses, question_id::kIpv4Address,
        question_id::kIpv4Mask, question_id::kIpv4Gateway, question_id::kMinimumBiosVersion, question_id::kTestNetwork,
        question_id::kCheckSupportSite, question_id::kCheckNetwork}},
      {"electronic labels",
       platform::InstallElectronicLabels,
       {question_id::kWwanElectronicLabel, question_id::kWlanElectronicLabel, question_id::kModemElectronicLabel,
        question_id::kBluetoothElectronicLabel, question_id::kNfcElectronicLabel, question_id::kNicElectronicLabel,
        question_id::kWiGigElectronicLabel, question_id::kSystemElectronicLabel, question_id::kElectronicLabel}},
      {"storage mode", platform::InstallStorageMode, {question_id::kStorageRaid}},
      {"platform devices",
       platform::InstallPlatformDevices,
       {question_id::kDisableBattery, question_id::kHostBasedMac, question_id::kReuseEmbeddedLan}},
      {"drive passwords",
       platform::InstallDrivePassword,
       {question_id::kSetDiskwardMasterPassword, question_id::kChangeDiskwardMasterPassword,
        question_id::kEnableDiskward, question_id::kChangeDiskwardUserPassword, question_id::kDisableDiskward,
        question_id::kAutomaticDiskward, question_id::kAutomaticDiskwardContinue, platform::kFirstDriveQuestion,
        platform::kFirstDriveQuestion + platform::kMaxListedDrives - 1}},  // the first and last drive entries,
      {"secure erase",
       [](EFI_SYSTEM_TABLE *st) { return platform::InstallSecureErase(st, platform::kDefaultSecureErasePassword); },
       {platform::kFirstEraseQuestion, platform::kFirstEraseQuestion + platform::kMaxListedDrives - 1}},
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
