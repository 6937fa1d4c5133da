// The five exit handlers called directly: argument checks, what they write,
// and every allocation made to fail in turn.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/defaults/custom_defaults.h"
#include "driver/defaults/defaults_request.h"
#include "driver/defaults/exit_handlers.h"
#include "platform/components/setup_defaults/variable_set_journal.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/setup_exit_protocol.h"

namespace {

struct HandlerRow {
  const char *name;
  QuestionHandler handler;
  UINT16 id;
  bool resets;
};
const HandlerRow kHandlers[] = {
    {"save custom", SaveCustomDefaultsHandler, question_id::kSaveCustomDefaults, false},
    {"apply custom", ApplyCustomDefaultsHandler, question_id::kApplyCustomDefaults, true},
    {"apply factory", ApplyFactoryDefaultsHandler, question_id::kApplyFactoryDefaults, true},
    {"ignore", IgnoreChangesHandler, question_id::kIgnoreChanges, true},
    {"save changes", SaveChangesHandler, question_id::kSaveChanges, true},
};

class ExitHandlers : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    AllowSettingChanges();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid)));
  }
  static HandlerArgs Args(UINT16 id, EFI_BROWSER_ACTION action = EFI_BROWSER_ACTION_CHANGING) {
    HandlerArgs args{};
    args.QuestionId = id;
    args.Action = action;
    return args;
  }
  // Names of the variables written while code runs, with their counts.
  std::map<std::u16string, int> Writes(const std::function<void()> &code) {
    std::map<std::u16string, int> writes;
    // The defaults service's own journal (written around every set of
    // writes) is not a setting.
    Machine().Variables().SetWriteFilter([&](const std::u16string &name, const EFI_GUID &guid, UINT32, UINTN) {
      if (!GuidEquals(guid, platform::kVariableSetJournalGuid)) ++writes[name];
      return EFI_SUCCESS;
    });
    code();
    Machine().Variables().SetWriteFilter(nullptr);
    return writes;
  }
};

TEST_F(ExitHandlers, OtherCallsAreRefusedOrPassedOver) {
  for (const HandlerRow &row : kHandlers) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EFI_INVALID_PARAMETER, row.handler(nullptr));
    for (UINT16 other : {UINT16(row.id + 1), question_id::kRestoreSecurity, UINT16(0)}) {
      HandlerArgs args = Args(other);
      std::map<std::u16string, int> writes;
      EXPECT_FALSE(
          RunUntilReset([&] { writes = Writes([&] { EXPECT_EQ(EFI_INVALID_PARAMETER, row.handler(&args)); }); }));
      EXPECT_TRUE(writes.empty());
    }
    // The browser's other calls (form open and close, retrieve, submitted,
    // defaults) are not a selection.
    for (EFI_BROWSER_ACTION action :
         {EFI_BROWSER_ACTION_CHANGED, EFI_BROWSER_ACTION_RETRIEVE, EFI_BROWSER_ACTION_FORM_OPEN,
          EFI_BROWSER_ACTION_FORM_CLOSE, EFI_BROWSER_ACTION_SUBMITTED, EFI_BROWSER_ACTION_DEFAULT_STANDARD}) {
      HandlerArgs args = Args(row.id, action);
      std::map<std::u16string, int> writes;
      EXPECT_FALSE(RunUntilReset([&] { writes = Writes([&] { EXPECT_EQ(EFI_SUCCESS, row.handler(&args)); }); }));
      EXPECT_TRUE(writes.empty()) << action;
    }
  }
}

TEST_F(ExitHandlers, SaveCustomDefaultsWritesEachVarstoreOnce) {
  HandlerArgs args = Args(question_id::kSaveCustomDefaults);
  std::map<std::u16string, int> writes = Writes([&] { EXPECT_EQ(EFI_SUCCESS, SaveCustomDefaultsHandler(&args)); });
  // Main and Security both declare these.
  for (const char16_t *name : {u"SetupMiscMemFlags_CUSTOM_BS", u"PlatformSupport_CUSTOM_BS"}) {
    EXPECT_EQ(1, writes[name]) << std::string(name, name + 8);
  }
  for (const auto &[name, count] : writes) EXPECT_EQ(1, count);
  // Every published copy has the varstore's size and the boot-services attribute.
  for (const SetupVarstore &v : kSetupVarstores) {
    UINT32 attributes = 0;
    auto copy = GetVariable(std::u16string(v.Name) + u"_CUSTOM_BS", *v.Guid, &attributes);
    if (!copy) continue;
    EXPECT_EQ(v.Size, copy->size());
    EXPECT_EQ(kCustomDefaultsAttributes, attributes);
  }
  // Main declares VO_BootOptions but binds no question to it: the browser
  // holds no data for it, so nothing is published.
  EXPECT_FALSE(GetVariable(u"VO_BootOptions_CUSTOM_BS", SetupVariableGuid).has_value());
}

TEST_F(ExitHandlers, ResetsAreColdWithOrWithoutTheServices) {
  // Without the defaults service the two Apply handlers still restart; without
  // the exit service Save Changes does nothing.
  for (bool services : {true, false}) {
    SCOPED_TRACE(services ? "services" : "no services");
    if (!services) {
      for (const EFI_GUID *guid : {&kSetupDefaultsProtocolGuid, &kSetupExitProtocolGuid}) {
        VOID *protocol = nullptr;
        ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(guid, nullptr, &protocol));
        EFI_HANDLE handle = nullptr;
        UINTN size = sizeof(handle);
        ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandle(ByProtocol, guid, nullptr, &size, &handle));
        ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, guid, protocol));
      }
    }
    for (const HandlerRow &row : kHandlers) {
      if (!row.resets) continue;
      SCOPED_TRACE(row.name);
      HandlerArgs args = Args(row.id);
      bool expectReset = services || row.id != question_id::kSaveChanges;
      size_t resets = Machine().ResetCount();
      EXPECT_EQ(expectReset, RunUntilReset([&] { EXPECT_EQ(EFI_SUCCESS, row.handler(&args)); }));
      if (!expectReset) continue;
      EXPECT_EQ(resets + 1, Machine().ResetCount());
      EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
      EXPECT_EQ(EFI_SUCCESS, Machine().LastReset().status);
      EXPECT_TRUE(Machine().LastReset().data.empty());
    }
  }
}

TEST_F(ExitHandlers, MakeCustomDefaultsNameAndTheRequest) {
  CHAR16 *name = MakeCustomDefaultsName(u"VO_BootOptions");
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(std::u16string(u"VO_BootOptions_CUSTOM_BS"), name);
  // The name comes from pool and belongs to the caller, who must free it.
  BootServices()->FreePool(name);
  // A null name gives null, while an empty one gives the bare suffix.
  EXPECT_EQ(nullptr, MakeCustomDefaultsName(nullptr));
  name = MakeCustomDefaultsName(u"");
  EXPECT_EQ(std::u16string(u"_CUSTOM_BS"), name);
  BootServices()->FreePool(name);

  DefaultsRequest request;
  // Both structures are filled with 0xA5 so that a field InitDefaultsRequest fails to set cannot
  // pass for zero.
  std::memset(&request, 0xA5, sizeof(request));
  std::memset(&gDriver.DefaultsEntry, 0xA5, sizeof(gDriver.DefaultsEntry));
  InitDefaultsRequest(&request);
  EXPECT_EQ(1, request.EntryCount);
  for (UINT8 b : request.Reserved) EXPECT_EQ(0, b);
  // The request owns no entry; it points at the one in gDriver, so requests set up this way share
  // it and a later call resets it for all of them.
  EXPECT_EQ(&gDriver.DefaultsEntry, request.Entries);
  EXPECT_EQ(4u, request.Entries->Kind);
  for (UINT8 b : request.Entries->Reserved) EXPECT_EQ(0, b);
}

TEST_F(ExitHandlers, SaveCustomDefaultsAllocationFailuresLeakNothing) {
  // The driver's own allocations; the defaults service has a sweep of its own.
  VOID *protocol = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDefaultsProtocolGuid, nullptr, &protocol));
  EFI_HANDLE handle = nullptr;
  UINTN size = sizeof(handle);
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateHandle(ByProtocol, &kSetupDefaultsProtocolGuid, nullptr, &size, &handle));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, &kSetupDefaultsProtocolGuid, protocol));

  HandlerArgs args = Args(question_id::kSaveCustomDefaults);
  size_t before = Pool().LiveBlocks();
  uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
    EXPECT_EQ(EFI_SUCCESS, SaveCustomDefaultsHandler(&args));
    EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
  });
  EXPECT_GT(runs, 10u);
}

}  // namespace
