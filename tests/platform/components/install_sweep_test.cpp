// Each component's install with every allocation made to fail in turn, the
// firmware services that allocate (CreateEvent, RegisterProtocolNotify,
// InstallProtocolInterface) counted too: EFI_OUT_OF_RESOURCES, no pool block
// or page left, no new handle and no protocol to be found. The install of
// all the platform components stops at the failing one and leaves exactly
// the components before it.
#include <functional>
#include <vector>

#include "content/question_ids.h"
#include "platform/components/install/platform_components.h"
#include "platform/components/secure_boot/secure_boot.h"
#include "platform/components/setup_defaults/setup_defaults.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "platform/components/setup_language/setup_language.h"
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

// Gives InstallSetupExit a callback that does nothing and reports success.
EFI_STATUS EFIAPI Submit(VOID *) { return EFI_SUCCESS; }

// One row of the sweep. std::function lets installers that take only the system table stand beside
// lambdas that supply further arguments.
struct Install {
  const char *name;
  const EFI_GUID *protocol;
  std::function<EFI_STATUS(EFI_SYSTEM_TABLE *)> install;
};

// The bytes after the first three are zero. kConfig repeats the same values, so that components
// installed one by one and those installed together are set up alike.
const UINT8 kFeatureRecord[kPlatformFeatureRecordSize] = {1, 2, 3};
const platform::SmmConfig kSmm = {{1, 1}, 4, 1};

// The order matters: the first kPlatformComponentCount rows are installed in turn to measure what
// each prefix holds, and are indexed the same way afterwards. A row for something
// InstallPlatformComponents does not install belongs after them.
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
       // Null at the start of every install, the usual UEFI way of asking for a new handle.
       EFI_HANDLE handle = nullptr;
       return platform::InstallSetupDialog(st->BootServices, &handle, nullptr);
     }},
    {"setup defaults", &kSetupDefaultsProtocolGuid, platform::InstallSetupDefaults},
    {"setup exit", &kSetupExitProtocolGuid,
     [](EFI_SYSTEM_TABLE *st) { return platform::InstallSetupExit(st, Submit, nullptr); }},
    {"setup info ready", &kSetupInfoReadyProtocolGuid, platform::InstallSetupInfoReady},
};

// The rows InstallPlatformComponents installs, in its order, come first.
constexpr size_t kPlatformComponentCount = 11;
// The configuration the rows above install with.
const platform::PlatformConfig kConfig = {{1, 2, 3}, 1, kSmm};

class InstallSweep : public HostTest {
 protected:
  // Asks for any instance of the protocol in the whole handle database. The interface pointer
  // itself is not used.
  bool Installed(const EFI_GUID &guid) {
    VOID *protocol = nullptr;
    return BootServices()->LocateProtocol(&guid, nullptr, &protocol) == EFI_SUCCESS;
  }
};

TEST_F(InstallSweep, EveryFailedAllocationLeavesNothingInstalled) {
  for (const Install &c : kInstalls) {
    SCOPED_TRACE(c.name);
    // The last run of a sweep succeeds and leaves its component installed, so each row starts from
    // a fresh boot.
    Reboot();
    Pool().SetServiceAllocations(true);
    // These counts are taken once for the whole sweep. The failing runs follow each other without
    // a reboot, so anything left by one run would also show in the next. If an install allocates
    // three times, runs 1 to 3 fail and must each return to these counts, and run 4 succeeds.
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
    // Without a single hit the checks inside the sweep would never have run.
    EXPECT_GT(hits, 0u);
    // The run that ended the sweep succeeded, so the protocol must be there now.
    EXPECT_TRUE(Installed(*c.protocol));
    Pool().SetServiceAllocations(false);
  }
}

// The platform's side of Setup's requests installs no protocol: it arms a
// notification on SetupInfoReadyProtocol that registers its handlers. A
// failed install holds nothing; a whole one registers them at the signal.
TEST_F(InstallSweep, SetupRequestHandlersHoldNothingWhenTheirInstallFails) {
  const struct {
    const char *name;
    EFI_STATUS (*install)(EFI_SYSTEM_TABLE *);
    UINTN question;
  } cases[] = {
      {"setup language", platform::InstallSetupLanguage, question_id::kSelectLanguage},
      {"secure boot", platform::InstallSecureBootState, question_id::kClearSecureBootKeys},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reboot();
    // Installed before service allocations are counted and before the holdings are noted, so
    // neither its allocations nor its blocks enter the sweep. It is also what the handlers are
    // looked up in afterwards.
    ASSERT_EQ(EFI_SUCCESS, platform::InstallCallbackRegistry(SystemTable()));
    Pool().SetServiceAllocations(true);
    // These installers publish no protocol that could be searched for, so a snapshot of everything
    // held takes the place of the Installed check.
    std::vector<size_t> before = Holdings();
    uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = c.install(SystemTable());
      if (status == EFI_SUCCESS) return;
      EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
      EXPECT_EQ(before, Holdings()) << "allocation " << nth;
    });
    Pool().SetServiceAllocations(false);
    EXPECT_GT(hits, 0u);
    CallbackRegistryProtocol *registry = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&registry)));
    QuestionHandler handler = nullptr;
    // The order of these steps is the point: the question has no handler after the install, and
    // gets one only once SetupInfoReadyProtocol is installed on the next line.
    EXPECT_EQ(EFI_NOT_FOUND, registry->FindQuestionHandler(c.question, &handler)) << "registered before the signal";
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
    EXPECT_EQ(EFI_SUCCESS, registry->FindQuestionHandler(c.question, &handler));
  }
}

TEST_F(InstallSweep, PlatformComponentsStopAtTheFailingOneAndKeepTheOnesBefore) {
  // What the first k components hold once installed, one by one: a failed
  // install must leave a prefix of them installed and hold exactly that.
  std::vector<std::vector<size_t>> held = {Holdings()};
  // Components are added without a reboot in between, so held[k] is the total for the first k
  // rows. The result has twelve entries, from held[0] for the bare machine to held[11] for all of
  // them.
  for (size_t k = 0; k < kPlatformComponentCount; ++k) {
    ASSERT_EQ(EFI_SUCCESS, kInstalls[k].install(SystemTable())) << kInstalls[k].name;
    held.push_back(Holdings());
  }
  size_t reached = 0;
  uint64_t hits = 0;
  // The loop normally ends at the first run that no failure reaches. The bound only stops it if
  // that never happens.
  for (uint64_t nth = 1; nth < 10000; ++nth) {
    Reboot();
    // Every boot must start from the same holdings, or comparing with held[] below would mean
    // nothing.
    ASSERT_EQ(held[0], Holdings());
    Pool().SetServiceAllocations(true);
    Pool().FailAllocation(nth);
    EFI_STATUS status = platform::InstallPlatformComponents(SystemTable(), &kConfig);
    // Noted before ClearFailures, so the answer does not depend on what clearing resets.
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    Pool().SetServiceAllocations(false);
    size_t installed = 0;
    while (installed < kPlatformComponentCount && Installed(*kInstalls[installed].protocol)) ++installed;
    // The count above stops at the first missing protocol. This loop makes sure nothing after that
    // gap is installed: with installed at 4, rows 4 to 10 must all be missing.
    for (size_t k = installed; k < kPlatformComponentCount; ++k) {
      EXPECT_FALSE(Installed(*kInstalls[k].protocol)) << "allocation " << nth << ": " << kInstalls[k].name;
    }
    // The protocols alone would not reveal leftovers of the component that failed. Equal holdings
    // show that it gave back everything it had taken.
    EXPECT_EQ(held[installed], Holdings()) << "allocation " << nth << ", " << installed << " installed";
    // A later allocation can only belong to the same component or a later one, so the installed
    // prefix may stay or grow from run to run but never shrink.
    EXPECT_LE(reached, installed) << "allocation " << nth;
    reached = installed;
    // The install made fewer than nth allocations, so nothing was failed and everything must be in
    // place.
    if (!hit) {
      EXPECT_EQ(EFI_SUCCESS, status);
      EXPECT_EQ(kPlatformComponentCount, installed);
      break;
    }
    ++hits;
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
    EXPECT_LT(installed, kPlatformComponentCount) << "allocation " << nth;
    if (HasFailure()) break;  // the first faulty run tells enough
  }
  // Each failing run leaves between 0 and 10 components installed, which is eleven possible
  // lengths. More than eleven failures therefore mean that at least one component was stopped at
  // more than one point.
  EXPECT_GT(hits, kPlatformComponentCount);
}

}  // namespace
