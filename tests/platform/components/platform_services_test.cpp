#include "platform/components/install/platform_components.h"

#include <cstring>
#include <functional>
#include <iterator>

#include "tests/support/host_fixture.h"

namespace {

class PlatformServicesTest : public HostTest {
 protected:
  // Returns null when the protocol is not installed. Nothing checks that T belongs to the GUID, so
  // the caller has to pair them correctly.
  template <class T>
  T *Locate(const EFI_GUID &guid) {
    VOID *p = nullptr;
    if (BootServices()->LocateProtocol(&guid, nullptr, &p) != EFI_SUCCESS) return nullptr;
    return static_cast<T *>(p);
  }

  platform::PlatformConfig Config() {
    platform::PlatformConfig c{};
    // Each byte differs from its neighbours, so a shifted or partly copied record fails the
    // comparison.
    for (UINTN i = 0; i < kPlatformFeatureRecordSize; ++i) c.FeatureRecord[i] = static_cast<UINT8>(0xA0 + i);
    c.MachineDataGate = 1;
    c.Smm = {{1, 1}, 4, 1};
    return c;
  }
};

TEST_F(PlatformServicesTest, InstallsEveryComponentFromTheConfiguration) {
  platform::PlatformConfig config = Config();
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPlatformComponents(SystemTable(), &config));

  auto *features = Locate<PlatformFeatureProtocol>(kPlatformFeatureProtocolGuid);
  ASSERT_NE(nullptr, features);
  // Starts as zeros, so a call that reports success without filling it is caught below.
  UINT8 record[kPlatformFeatureRecordSize] = {};
  EXPECT_EQ(EFI_SUCCESS, features->GetPlatformFeatures(record));
  EXPECT_EQ(0, std::memcmp(record, config.FeatureRecord, sizeof(record)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, features->GetPlatformFeatures(nullptr));

  auto *gate = Locate<MachineDataGateProtocol>(kMachineDataGateProtocolGuid);
  ASSERT_NE(nullptr, gate);
  EXPECT_EQ(1, gate->GetMachineDataGate());
  // The change shows through the protocol pointer located earlier, so the gate is read on each
  // call and not fixed at install.
  EXPECT_EQ(EFI_SUCCESS, platform::SetMachineDataGate(0));
  EXPECT_EQ(0, gate->GetMachineDataGate());

  auto *setup = Locate<PlatformSetupProtocol>(kPlatformSetupProtocolGuid);
  ASSERT_NE(nullptr, setup);
  EXPECT_EQ(kPlatformSetupProtocolRevision, setup->Revision);
  EXPECT_NE(nullptr, Locate<CallbackRegistryProtocol>(kCallbackRegistryProtocolGuid));
  EXPECT_NE(nullptr, Locate<EFI_SMM_COMMUNICATION_PROTOCOL>(EFI_SMM_COMMUNICATION_PROTOCOL_GUID));
  // Besides the protocol, the install publishes a configuration table, which callers find by GUID
  // in the system table.
  EXPECT_NE(nullptr, Boot().ConfigurationTable(SMM_COMMUNICATION_REGION_TABLE_GUID));
  // Installed later by the platform, after the driver has started.
  EXPECT_EQ(nullptr, Locate<SetupInfoReadyProtocol>(kSetupInfoReadyProtocolGuid));
}

TEST_F(PlatformServicesTest, EachBootAnswersFromItsOwnInstall) {
  platform::PlatformConfig config = Config();
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPlatformComponents(SystemTable(), &config));
  Reboot();
  // Changed only after the first boot's install. An answer of 0xA0 for byte 0, or 1 for the gate,
  // would mean that state from the earlier boot had survived.
  config.FeatureRecord[0] = 0x11;
  config.MachineDataGate = 0;
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPlatformComponents(SystemTable(), &config));
  UINT8 record[kPlatformFeatureRecordSize] = {};
  ASSERT_EQ(EFI_SUCCESS, Locate<PlatformFeatureProtocol>(kPlatformFeatureProtocolGuid)->GetPlatformFeatures(record));
  EXPECT_EQ(0x11, record[0]);
  EXPECT_EQ(0, Locate<MachineDataGateProtocol>(kMachineDataGateProtocolGuid)->GetMachineDataGate());
}

TEST_F(PlatformServicesTest, SetupInfoReadyIsANewInstallationEachTime) {
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  // A second call must succeed and add a handle of its own rather than reuse or refuse the first,
  // so that whoever waits for the protocol is notified again.
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateHandleBuffer(ByProtocol, &kSetupInfoReadyProtocolGuid, nullptr, &count, &handles));
  EXPECT_EQ(2u, count);
  // LocateHandleBuffer allocates the array from the pool, and the caller has to free it.
  BootServices()->FreePool(handles);
  EXPECT_EQ(kSetupInfoReadyProtocolRevision, Locate<SetupInfoReadyProtocol>(kSetupInfoReadyProtocolGuid)->Revision);
}

TEST_F(PlatformServicesTest, PasswordServiceCountsCommitsAndDiscards) {
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
  auto *service = Locate<PasswordServiceProtocol>(kPasswordServiceProtocolGuid);
  ASSERT_NE(nullptr, service);

  EXPECT_EQ(EFI_SUCCESS, service->ApplyPendingChanges(TRUE, service));
  EXPECT_EQ(EFI_SUCCESS, service->ApplyPendingChanges(FALSE, service));
  EXPECT_EQ(EFI_SUCCESS, service->ApplyPendingChanges(TRUE, service));
  platform::PasswordServiceActivity activity{};
  ASSERT_EQ(EFI_SUCCESS, platform::GetPasswordServiceActivity(service, &activity));
  EXPECT_EQ(2u, activity.Commits);
  EXPECT_EQ(1u, activity.Discards);

  for (PasswordServiceReservedSlot slot :
       {service->Reserved4, service->Reserved5, service->Reserved6, service->Reserved8, service->Reserved9,
        service->Reserved10, service->Reserved11, service->Reserved12}) {
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(EFI_UNSUPPORTED, slot());
  }
}

TEST_F(PlatformServicesTest, InstallFailureOfAComponentLeavesNothingBehind) {
  platform::PlatformConfig config = Config();
  EFI_SYSTEM_TABLE *st = SystemTable();
  // The lambdas capture by reference, so config and st must outlive the loop that calls them.
  std::function<EFI_STATUS()> installs[] = {
      [&] { return platform::InstallPlatformFeature(st, config.FeatureRecord); },
      [&] { return platform::InstallMachineDataGate(st, 1); },
      [&] { return platform::InstallPasswordService(st); },
      [&] { return platform::InstallPlatformSetup(st); },
      [&] { return platform::InstallSetupInfoReady(st); },
  };
  for (size_t i = 0; i < std::size(installs); ++i) {
    size_t blocks = Pool().LiveBlocks();
    // Refuses the first allocation after this point. The block count is taken anew in each round,
    // just before, so a leak is reported for the install that caused it.
    Pool().FailAllocation(1);
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, installs[i]()) << i;
    // Cleared in each round, so that the failure meant for one install cannot reach the next.
    Pool().ClearFailures();
    EXPECT_EQ(blocks, Pool().LiveBlocks()) << i;
  }
  // Matching block counts alone would not reveal a protocol left registered after its install had
  // failed.
  EXPECT_EQ(nullptr, Locate<PlatformFeatureProtocol>(kPlatformFeatureProtocolGuid));
  EXPECT_EQ(nullptr, Locate<PasswordServiceProtocol>(kPasswordServiceProtocolGuid));
}

}  // namespace
