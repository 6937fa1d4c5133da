// The exit choices of the Main formset through the host form browser, with
// the platform's defaults and exit services.
#include <optional>
#include <tuple>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/setup_exit/browser_submit.h"
#include "platform/components/setup_exit/setup_exit.h"
#include "platform/host/cmos/cmos_bank.h"
#include "platform/host/hii/config_string.h"
#include "tests/support/setup_fixture.h"

namespace {

constexpr EFI_QUESTION_ID kTimeoutQuestion = question_id::kDataTransferTimeout;  // default 30
constexpr char16_t kTimeout[] = u"VoNetworkTransferOptDataTransferTimeout";

// Main form entries and the "Yes" of their confirmation forms.
constexpr EFI_QUESTION_ID kSaveCustomRef = question_id::kSaveCustomDefaultsEntry,
                          kSaveCustomYes = question_id::kSaveCustomDefaults;
constexpr EFI_QUESTION_ID kApplyCustomRef = question_id::kApplyCustomDefaultsEntry,
                          kApplyCustomYes = question_id::kApplyCustomDefaults;
constexpr EFI_QUESTION_ID kApplyFactoryRef = question_id::kApplyFactoryDefaultsEntry,
                          kApplyFactoryYes = question_id::kApplyFactoryDefaults;
constexpr EFI_QUESTION_ID kIgnoreRef = question_id::kIgnoreChangesEntry, kIgnoreYes = question_id::kIgnoreChanges;

class ExitScenario : public SetupTest {
 protected:
  void OpenMain() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    AllowSettingChanges();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid)));
  }
  void SetTimeout(UINT64 value) { ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kTimeoutQuestion, value)); }
  std::optional<UINT16> StoredTimeout() { return GetVariableValue<UINT16>(kTimeout, SetupVariableGuid); }
  // Enter on a Main form entry, then on the "Yes" of its confirmation form;
  // true when that ended the boot with a reset.
  bool Choose(EFI_QUESTION_ID entry, EFI_QUESTION_ID yes) {
    EXPECT_TRUE(Browser().SelectQuestion(entry));
    EXPECT_EQ(EFI_SUCCESS, Browser().Activate());
    EXPECT_TRUE(Browser().SelectQuestion(yes));
    return RunUntilReset([&] { Browser().Activate(); });
  }
  bool SelectSaveChanges() {
    EXPECT_TRUE(Browser().SelectQuestion(question_id::kSaveChanges));
    return RunUntilReset([&] { Browser().Activate(); });
  }
  // Every variable of the store: name, GUID, attributes and bytes.
  using VariableKey = std::tuple<std::u16string, std::vector<UINT8>, UINT32, std::vector<UINT8>>;
  std::vector<VariableKey> AllVariables() {
    std::vector<VariableKey> out;
    for (const host::Variable &v : Machine().Variables().All()) {
      const UINT8 *g = reinterpret_cast<const UINT8 *>(&v.guid);
      out.emplace_back(v.name, std::vector<UINT8>(g, g + 16), v.attributes, v.data);
    }
    return out;
  }
  platform::PasswordServiceActivity PasswordActivity() {
    VOID *service = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &service));
    platform::PasswordServiceActivity activity{};
    platform::GetPasswordServiceActivity(static_cast<PasswordServiceProtocol *>(service), &activity);
    return activity;
  }
};

TEST_F(ExitScenario, OpeningTheFormsChangesNothing) {
  // The browser calls the exit questions back when their forms open; only
  // a selection acts.
  OpenMain();
  auto before = AllVariables();
  for (EFI_QUESTION_ID entry : {kSaveCustomRef, kApplyCustomRef, kApplyFactoryRef, kIgnoreRef}) {
    ASSERT_TRUE(Browser().SelectQuestion(entry));
    EXPECT_FALSE(RunUntilReset([&] { ASSERT_EQ(EFI_SUCCESS, Browser().Activate()); }));
    EXPECT_FALSE(RunUntilReset([&] { ASSERT_EQ(EFI_SUCCESS, Browser().Back()); }));
  }
  EXPECT_EQ(before, AllVariables());
}

TEST_F(ExitScenario, ApplyCustomDefaultsBringsTheSavedValueBack) {
  OpenMain();
  SetTimeout(45);  // pending: the custom defaults take the browser's values
  EXPECT_FALSE(Choose(kSaveCustomRef, kSaveCustomYes));
  EXPECT_EQ(1, Browser().FormId());  // "Yes" leads back to the Main form
  UINT32 attributes = 0;
  auto published = GetVariable(std::u16string(kTimeout) + u"_CUSTOM_BS", SetupVariableGuid, &attributes);
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ((std::vector<UINT8>{45, 0}), *published);
  EXPECT_EQ(kCustomDefaultsAttributes, attributes);

  SetTimeout(60);
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  EXPECT_EQ(60, StoredTimeout());
  Reboot();  // the custom defaults outlive a restart
  OpenMain();
  EXPECT_TRUE(Choose(kApplyCustomRef, kApplyCustomYes));
  Reboot();
  EXPECT_EQ(45, StoredTimeout());
}

TEST_F(ExitScenario, ApplyFactoryDefaultsBringsTheFormDefault) {
  OpenMain();
  auto factoryConfig = GetVariable(u"FactoryConfig", FactoryVariableGuid);
  SetTimeout(45);
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  ASSERT_EQ(45, StoredTimeout());
  EXPECT_TRUE(Choose(kApplyFactoryRef, kApplyFactoryYes));
  Reboot();
  EXPECT_EQ(30, StoredTimeout());
  EXPECT_EQ(factoryConfig, GetVariable(u"FactoryConfig", FactoryVariableGuid));  // machine data is kept
}

// Early boot reads Fast Boot from CMOS 0xEB bit 0: every defaults action
// leaves the bit as the Fast Boot setting (VO_BootOptions byte 2) it stores.
TEST_F(ExitScenario, CmosFollowsTheFastBootSettingOfEachDefaultsAction) {
  constexpr UINT8 kFastBootDefault = 0;  // the forms' default of the checkbox
  // A started machine with Fast Boot stored and mirrored as Value, and the
  // Main formset open.
  auto startWithFastBoot = [&](UINT8 value, const EFI_GUID &formset = kMainFormsetGuid, EFI_FORM_ID form = 0) {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    AllowSettingChanges();
    UINT32 attributes = 0;
    auto options = GetVariable(u"VO_BootOptions", SetupVariableGuid, &attributes);
    ASSERT_TRUE(options.has_value());
    (*options)[2] = value;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", SetupVariableGuid, attributes, *options));
    host::SecondCmosBank(Machine()).SetByte(0xEB, static_cast<UINT8>(0x40 | value));
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(formset), &formset, form));
  };
  auto stored = [&] { return (*GetVariable(u"VO_BootOptions", SetupVariableGuid))[2]; };
  auto cmosBit = [&] { return host::SecondCmosBank(Machine()).Byte(0xEB) & 1; };

  // Apply Factory Defaults.
  startWithFastBoot(1);
  EXPECT_TRUE(Choose(kApplyFactoryRef, kApplyFactoryYes));
  Reboot();
  EXPECT_EQ(kFastBootDefault, stored());
  EXPECT_EQ(kFastBootDefault, cmosBit());
  EXPECT_EQ(0x40, host::SecondCmosBank(Machine()).Byte(0xEB) & 0xFE);  // the other bits stay

  // Apply Custom Defaults, with custom defaults saved while Fast Boot was on.
  startWithFastBoot(1);
  EXPECT_FALSE(Choose(kSaveCustomRef, kSaveCustomYes));
  Browser().Exit();
  Reboot();
  startWithFastBoot(0);
  EXPECT_TRUE(Choose(kApplyCustomRef, kApplyCustomYes));
  Reboot();
  EXPECT_EQ(1, stored());
  EXPECT_EQ(1, cmosBit());

  // F9 on the Boot Options form, then F10.
  Reboot();
  startWithFastBoot(1, kAdvancedFormsetGuid, 0x2);
  ASSERT_EQ(EFI_SUCCESS, Browser().LoadDefaults());
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  Browser().Exit();
  EXPECT_EQ(kFastBootDefault, stored());
  EXPECT_EQ(kFastBootDefault, cmosBit());
}

// The platform creates the varstores with the forms' defaults before Setup
// first runs; loading the factory defaults on such a machine finds them, but
// for a question whose form marks no default: there the factory default is
// what a browser's F9 gives. "Clear Password Jumper" (VO_SecurityOptions
// byte 11) is such a one-of: its first option is "Honor" (1), and the
// machine starts with "Ignore" (0).
TEST_F(ExitScenario, FactoryDefaultsOfAFreshMachineAreWhatItStartedWith) {
  OpenMain();
  auto settings = [&] {
    std::vector<std::pair<std::u16string, std::optional<std::vector<UINT8>>>> out;
    for (UINTN i = 0; i < kSetupVarstoreCount; ++i) {
      out.emplace_back(kSetupVarstores[i].Name, GetVariable(kSetupVarstores[i].Name, *kSetupVarstores[i].Guid));
    }
    return out;
  };
  auto before = settings();
  for (auto &[name, bytes] : before) {
    if (name != u"VO_SecurityOptions") continue;
    ASSERT_TRUE(bytes && bytes->size() > 11);
    EXPECT_EQ(0, (*bytes)[11]);
    (*bytes)[11] = 1;
  }
  EXPECT_TRUE(Choose(kApplyFactoryRef, kApplyFactoryYes));
  Reboot();
  OpenMain();  // the driver writes its volatile flags again
  auto after = settings();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(before[i].second, after[i].second) << host::ToUtf8(before[i].first);
}

TEST_F(ExitScenario, IgnoreChangesLeavesEveryVariableAndDiscardsPasswords) {
  OpenMain();
  SetTimeout(45);
  auto before = AllVariables();
  platform::PasswordServiceActivity activity = PasswordActivity();
  EXPECT_TRUE(Choose(kIgnoreRef, kIgnoreYes));
  EXPECT_EQ(before, AllVariables());
  platform::PasswordServiceActivity after = PasswordActivity();
  EXPECT_EQ(activity.Discards + 1, after.Discards);
  EXPECT_EQ(activity.Commits, after.Commits);
  Reboot();
  EXPECT_EQ(30, StoredTimeout());
}

TEST_F(ExitScenario, SaveChangesStoresThePendingChangesAndResets) {
  OpenMain();
  SetTimeout(45);
  EXPECT_TRUE(SelectSaveChanges());
  EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
  EXPECT_EQ(EFI_SUCCESS, Machine().LastReset().status);
  Reboot();
  EXPECT_EQ(45, StoredTimeout());
}

TEST_F(ExitScenario, SaveChangesStaysInSetupWhenTheSaveFails) {
  OpenMain();
  SetTimeout(45);
  Machine().Variables().SetWriteFilter(
      [](const std::u16string &, const EFI_GUID &, UINT32, UINTN) { return EFI_WRITE_PROTECTED; });
  EXPECT_FALSE(SelectSaveChanges());
  EXPECT_TRUE(Browser().HasPendingChanges());
  Machine().Variables().SetWriteFilter(nullptr);
  EXPECT_EQ(30, StoredTimeout());
}

// The submit path made of UEFI protocols only (the one real firmware uses):
// the browser's pending data routed to the driver.
class ExitThroughBrowserCallback : public ExitScenario {
 protected:
  void UseBrowserCallbackSubmit() {
    VOID *protocol = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupExitProtocolGuid, nullptr, &protocol));
    EFI_HANDLE handle = nullptr;
    UINTN size = sizeof(handle);
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandle(ByProtocol, &kSetupExitProtocolGuid, nullptr, &size, &handle));
    ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, &kSetupExitProtocolGuid, protocol));
    ASSERT_EQ(EFI_SUCCESS,
              platform::InstallSetupExit(SystemTable(), platform::SubmitThroughBrowserCallback, SystemTable()));
  }
};

TEST_F(ExitThroughBrowserCallback, SaveChangesWritesOnlyTheChangedVarstore) {
  OpenMain();
  UseBrowserCallbackSubmit();
  SetTimeout(45);
  std::vector<std::u16string> written;
  Machine().Variables().SetWriteFilter([&](const std::u16string &name, const EFI_GUID &, UINT32, UINTN) {
    written.push_back(name);
    return EFI_SUCCESS;
  });
  EXPECT_TRUE(SelectSaveChanges());
  Machine().Variables().SetWriteFilter(nullptr);
  EXPECT_EQ(std::vector<std::u16string>{kTimeout}, written);
  Reboot();
  EXPECT_EQ(45, StoredTimeout());
}

TEST_F(ExitThroughBrowserCallback, AllocationFailuresAreReportedAndLeakNothing) {
  OpenMain();
  SetTimeout(45);
  size_t before = Pool().LiveBlocks();
  // The same few allocation sites repeat for every varstore of the open
  // formset: the first ones each, then a stride through the rest.
  uint64_t hits = 0;
  for (uint64_t nth = 1;; nth += nth < 40 ? 1 : 7) {
    ASSERT_EQ(EFI_SUCCESS, SetVariableValue<UINT16>(kTimeout, SetupVariableGuid, kNvBsRt, 30));
    Pool().FailAllocation(nth);
    EFI_STATUS status = platform::SubmitThroughBrowserCallback(SystemTable());
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(45, StoredTimeout()) << "allocation " << nth;
    } else {
      // Reported, whichever status the driver or the service answers for
      // the allocation that failed: PrepareExit then keeps the user in Setup.
      EXPECT_TRUE(hit) << "allocation " << nth << ": " << status;
    }
    EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
    if (!hit) break;
    ++hits;
  }
  EXPECT_GT(hits, 40u);
}

}  // namespace
