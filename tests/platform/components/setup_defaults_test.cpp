// The defaults and exit services over formsets of their own in the host HII
// database.
#include "platform/components/setup_defaults/setup_defaults.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/components/setup_exit/setup_exit.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/support/host_fixture.h"
#include "tests/support/ifr_builder.h"

namespace {

using namespace ifr_builder;
using platform::kFactoryVariableGuid;

// Serves as the GUID of the test's variables and also as the protocol GUID under which Register
// obtains its handles.
constexpr EFI_GUID kStoreGuid = {0x51515151, 0x5151, 0x4151, {0x91, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51, 0x51}};
constexpr EFI_GUID kOtherFormset = {0x61616161, 0x6161, 0x4161, {0x91, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61}};

// "Settings" (10 bytes) bound by both formsets, "Sec" (2) by the Security
// formset only, "Flags" volatile, "Machine" machine-unique data.
const Bytes kSettings = {0, 1, 0, 0, 0xAA, 0xBB, 0, 0, 0xCC, 0};
// Only byte 0 is bound by a question. The 0x55 has to survive each load of defaults, which shows
// that bytes are merged and the variable is not rebuilt.
const Bytes kSec = {0, 0x55};

// A one-byte numeric from Minimum to 50.
Bytes Numeric(UINT16 id, UINT16 varstoreId, UINT16 offset, UINT8 minimum) {
  Bytes b = QuestionHeader(id, varstoreId, offset);
  Append(b, {0x00, minimum, 50, 1});
  return Op(0x07, b, true);
}

// "disable if true" around Inner.
Bytes DisabledIfTrue(const Bytes &inner) { return Concat({Op(0x1E, {}, true), Op(0x46, {}), inner, End()}); }

Bytes OtherFormset() {
  return Concat({FormSet(kOtherFormset), Varstore(kStoreGuid, 1, 10, "Settings"), Varstore(kStoreGuid, 2, 1, "Flags"),
                 Varstore(kFactoryVariableGuid, 3, 1, "Machine"),
                 // clang-format off
                 Checkbox(1, 1, 0, 0x01),                                  // default set
                 Checkbox(2, 1, 1, 0x00),                                  // default clear
                 OneOf(3, 1, 2), Option(1), Option(2, 0x10), End(),       // option flag
                 OneOf(4, 1, 3), Default(7), Option(5, 0x10), End(),      // DEFAULT wins
                 Numeric(5, 1, 4, 3), Default(9, 1), End(),               // another store: the minimum
                 OneOf(10, 1, 5), Option(4), Option(6), End(),            // no default: the first option
                 DisabledIfTrue(Concat({OneOf(11, 1, 8), Option(1, 0x10), End(),  // kept, default or not
                                        Numeric(12, 1, 8, 3), End()})),
                 OrderedList(6, 1, 6, 2), Option(3), Option(4), Option(5), End(),
                 Checkbox(7, 1, 200, 0x01),                                // outside the variable
                 Checkbox(8, 2, 0, 0x01), Checkbox(9, 3, 0, 0x01), End()});
  // clang-format on
}

// "Settings" has varstore id 6 here and id 1 in the other formset. Ids count only within a
// formset, so the service has to match variables by name and GUID. The second checkbox binds byte
// 9, which no question of the other formset touches.
Bytes SecurityFormset() {
  return Concat({FormSet(platform::kSetupSecurityFormsetGuid), Varstore(kStoreGuid, 5, 2, "Sec"),
                 Varstore(kStoreGuid, 6, 10, "Settings"), Checkbox(1, 5, 0, 0x01), Checkbox(2, 6, 9, 0x01), End()});
}

class SetupDefaultsTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartBoot());
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Settings", kStoreGuid, kNvBsRt, kSettings));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Sec", kStoreGuid, kNvBs, kSec));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Flags", kStoreGuid, kBs, {0}));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Machine", kFactoryVariableGuid, kNvBsRt, {0}));
    entry_ = {kDefaultsRequestEntryKind, {}};
    request_ = {1, {}, &entry_};
  }
  // The boot's set-up, the defaults service and both formsets registered.
  void StartBoot() {
    Boot().RunSetupSteps();
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupDefaults(SystemTable()));
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDefaultsProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&defaults_)));
    Register(PackageList(kOtherFormset, {FormsPackage(OtherFormset())}));
    Register(PackageList(platform::kSetupSecurityFormsetGuid, {FormsPackage(SecurityFormset())}));
  }
  void Register(const Bytes &list) {
    static UINT8 marker;
    EFI_HANDLE driverHandle = nullptr;
    ASSERT_EQ(EFI_SUCCESS,
              BootServices()->InstallProtocolInterface(&driverHandle, &kStoreGuid, EFI_NATIVE_INTERFACE, &marker));
    EFI_HII_DATABASE_PROTOCOL *db = host::HiiPlatform::Of(Boot())->DatabaseProtocol();
    EFI_HII_HANDLE handle = nullptr;
    ASSERT_EQ(EFI_SUCCESS, db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()),
                                              driverHandle, &handle));
  }
  Bytes Get(const std::u16string &name, const EFI_GUID &guid = kStoreGuid, UINT32 *attributes = nullptr) {
    return GetVariable(name, guid, attributes).value_or(Bytes{});
  }
  void ExpectUntouched() {
    EXPECT_EQ(Bytes{0}, Get(u"Flags"));
    EXPECT_EQ(Bytes{0}, Get(u"Machine", kFactoryVariableGuid));
  }

  SetupDefaultsProtocol *defaults_ = nullptr;
  DefaultsRequestEntry entry_{};
  DefaultsRequest request_{};
};

TEST_F(SetupDefaultsTest, FactoryDefaultsGoOverTheCurrentBytes) {
  ASSERT_EQ(EFI_SUCCESS, defaults_->LoadFactoryDefaults(&request_));
  UINT32 attributes = 0;
  EXPECT_EQ((Bytes{1, 0, 2, 7, 3, 4, 3, 4, 0xCC, 1}), Get(u"Settings", kStoreGuid, &attributes));
  EXPECT_EQ(kNvBsRt, attributes);  // attributes kept
  EXPECT_EQ((Bytes{1, 0x55}), Get(u"Sec"));
  ExpectUntouched();
}

TEST_F(SetupDefaultsTest, RestoreSecurityDefaultsTakesOnlyTheSecurityFormset) {
  ASSERT_EQ(EFI_SUCCESS, defaults_->RestoreSecurityDefaults(&request_));
  Bytes settings = kSettings;
  settings[9] = 1;  // the one byte a Security question binds
  EXPECT_EQ(settings, Get(u"Settings"));
  EXPECT_EQ((Bytes{1, 0x55}), Get(u"Sec"));
  ExpectUntouched();
}

TEST_F(SetupDefaultsTest, CustomDefaultsKeepThePublishedCopyOrTheStoredBytes) {
  EXPECT_EQ(EFI_NOT_FOUND, defaults_->LoadCustomDefaults(&request_));  // none saved yet
  const Bytes published = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Settings_CUSTOM_BS", kStoreGuid, kBs, published));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Flags_CUSTOM_BS", kStoreGuid, kBs, {7}));
  ASSERT_EQ(EFI_SUCCESS, defaults_->SaveCustomDefaults(&request_));
  UINT32 attributes = 0;
  EXPECT_EQ(published, Get(u"Settings_CUSTOM", kStoreGuid, &attributes));
  EXPECT_EQ(kNvBs, attributes);
  EXPECT_EQ(kSec, Get(u"Sec_CUSTOM"));  // nothing published: the stored bytes
  EXPECT_FALSE(GetVariable(u"Flags_CUSTOM", kStoreGuid).has_value());
  EXPECT_FALSE(GetVariable(u"Machine_CUSTOM", kFactoryVariableGuid).has_value());

  Reboot();  // the copies are non-volatile; the published ones are gone
  ASSERT_NO_FATAL_FAILURE(StartBoot());
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Flags", kStoreGuid, kBs, {0}));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Sec", kStoreGuid, kNvBs, {3, 3}));
  ASSERT_EQ(EFI_SUCCESS, defaults_->LoadCustomDefaults(&request_));
  EXPECT_EQ(published, Get(u"Settings"));
  EXPECT_EQ(kSec, Get(u"Sec"));
  ExpectUntouched();
}

std::u16string StoreName(int i) {
  std::string digits = std::to_string(i);
  return u"S" + std::u16string(digits.begin(), digits.end());
}

// Many varstores, declared again by a second formset in another order and
// under another GUID: each distinct one gets its stored copy.
TEST_F(SetupDefaultsTest, CustomDefaultsOfManyVarstoresDeclaredTwice) {
  constexpr EFI_GUID kMany = {0x71717171, 0x7171, 0x4171, {0x91, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71, 0x71}};
  constexpr EFI_GUID kManyFormset = {0x81818181, 0x8181, 0x4181, {0x91, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}};
  constexpr int kCount = 150;
  Bytes first = FormSet(kManyFormset);
  Bytes second = FormSet(kOtherFormset);
  for (int i = 0; i < kCount; ++i) {
    Append(first, Varstore(kMany, static_cast<UINT16>(i + 1), 1, "S" + std::to_string(i)));
    Append(second, Varstore(kMany, static_cast<UINT16>(i + 1), 1, "S" + std::to_string(kCount - 1 - i)));
    Append(second, Varstore(kStoreGuid, static_cast<UINT16>(kCount + i + 1), 1, "S" + std::to_string(i)));
  }
  Append(first, End());
  Append(second, End());
  Register(PackageList(kManyFormset, {FormsPackage(first), FormsPackage(second)}));
  for (int i = 0; i < kCount; ++i) {
    std::u16string name = StoreName(i);
    ASSERT_EQ(EFI_SUCCESS, SetVariable(name, kMany, kNvBs, {static_cast<UINT8>(i)}));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(name, kStoreGuid, kNvBs, {static_cast<UINT8>(i + 1)}));
  }
  ASSERT_EQ(EFI_SUCCESS, defaults_->SaveCustomDefaults(&request_));
  for (int i = 0; i < kCount; ++i) {
    std::u16string name = StoreName(i) + u"_CUSTOM";
    EXPECT_EQ(Bytes{static_cast<UINT8>(i)}, Get(name, kMany)) << i;
    EXPECT_EQ(Bytes{static_cast<UINT8>(i + 1)}, Get(name, kStoreGuid)) << i;
  }
}

TEST_F(SetupDefaultsTest, MalformedRequestsAreRefused) {
  DefaultsRequestEntry wrongKind = {3, {}};
  // In turn: a first field of 0, one of 2, no entry, and an entry of an unknown kind. Only the
  // value 1 with an entry of the right kind is accepted.
  DefaultsRequest cases[] = {{0, {}, &entry_}, {2, {}, &entry_}, {1, {}, nullptr}, {1, {}, &wrongKind}};
  for (auto slot : {defaults_->LoadFactoryDefaults, defaults_->LoadCustomDefaults, defaults_->SaveCustomDefaults,
                    defaults_->RestoreSecurityDefaults}) {
    EXPECT_EQ(EFI_INVALID_PARAMETER, slot(nullptr));
    for (DefaultsRequest &request : cases) EXPECT_EQ(EFI_INVALID_PARAMETER, slot(&request));
  }
  // All four services have run with bad requests by now, so unchanged bytes and no custom copy
  // show that the checks come before any write.
  EXPECT_EQ(kSettings, Get(u"Settings"));
  EXPECT_FALSE(GetVariable(u"Settings_CUSTOM", kStoreGuid).has_value());
}

TEST_F(SetupDefaultsTest, AllocationFailuresLeakNothing) {
  // The order matters: saving comes before loading the custom defaults, because without saved
  // copies the load answers EFI_NOT_FOUND, which the sweep does not accept.
  for (auto slot : {defaults_->LoadFactoryDefaults, defaults_->SaveCustomDefaults, defaults_->LoadCustomDefaults,
                    defaults_->RestoreSecurityDefaults}) {
    // Taken anew for each service, so that blocks one service leaves allocated for good reason are
    // not held against the next.
    size_t before = Pool().LiveBlocks();
    uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = slot(&request_);
      EXPECT_TRUE(status == EFI_SUCCESS || status == EFI_OUT_OF_RESOURCES) << "allocation " << nth << ": " << status;
      EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
    });
    // Guards the test itself: a sweep that ended after a few runs would have exercised hardly any
    // allocation.
    EXPECT_GT(runs, 4u);
  }
}

// The exit service with a submit hook that answers what the test says.
EFI_STATUS gSubmitStatus;
int gSubmits;
// The address of gSubmits doubles as the context, which proves that the pointer given at
// installation reaches the hook unchanged.
EFI_STATUS EFIAPI Submit(VOID *context) {
  EXPECT_EQ(&gSubmits, context);
  ++gSubmits;
  return gSubmitStatus;
}

TEST(SetupExit, PrepareExitAnswersWhetherTheSubmitWorked) {
  struct Case {
    platform::SubmitBrowserChanges hook;
    EFI_STATUS status;
    BOOLEAN expected;
  } cases[] = {{Submit, EFI_SUCCESS, TRUE}, {Submit, EFI_DEVICE_ERROR, FALSE}, {nullptr, EFI_SUCCESS, FALSE}};
  for (const Case &c : cases) {
    host::Machine machine("");
    host::Boot boot(machine);
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupExit(boot.SystemTable(), c.hook, &gSubmits));
    SetupExitProtocol *exit = nullptr;
    ASSERT_EQ(EFI_SUCCESS,
              boot.BootServices()->LocateProtocol(&kSetupExitProtocolGuid, nullptr, reinterpret_cast<VOID **>(&exit)));
    gSubmitStatus = c.status;
    gSubmits = 0;
    EXPECT_EQ(c.expected, exit->PrepareExit(exit));
    EXPECT_EQ(c.hook != nullptr ? 1 : 0, gSubmits);
    EXPECT_EQ(FALSE, exit->PrepareExit(nullptr));
    EXPECT_EQ(TRUE, exit->PrepareOptionRomManagement());
    platform::SetupExitActivity activity{};
    ASSERT_EQ(EFI_SUCCESS, platform::GetSetupExitActivity(exit, &activity));
    EXPECT_EQ(1u, activity.PrepareExitCalls);
    EXPECT_EQ(c.expected ? 1u : 0u, activity.SubmitsSaved);
    EXPECT_EQ(1u, activity.OptionRomRequests);
  }
}

}  // namespace
