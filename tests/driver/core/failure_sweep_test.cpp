// Each allocation of the entry point, of the config-access functions (the
// first callback's registration of the question table included), of the
// end-of-DXE refresh and of the driver's own protocols made to fail in turn:
// the stated status, nothing left allocated that the call should have freed,
// no variable changed by a failed call. The SMM messages use no pool at all.
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/entry.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/question_table.h"
#include "driver/core/setup_flags.h"
#include "driver/core/smm_channel.h"
#include "driver/info/info_string_map.h"
#include "platform/components/callback_registry/callback_registry.h"
#include "tests/support/config_header.h"
#include "tests/support/setup_fixture.h"

namespace {

uint64_t gFailNth;

// The variables by name (GUID bytes appended) with their data.
using Variables = std::map<std::u16string, std::vector<UINT8>>;
Variables gBeforeEntry;

Variables VariablesOf(host::Machine &machine) {
  Variables all;
  for (const host::Variable &v : machine.Variables().All()) {
    all[v.name + std::u16string(reinterpret_cast<const char16_t *>(&v.guid), sizeof(EFI_GUID) / 2)] = v.data;
  }
  return all;
}

// The names in Now whose value is neither as in Before nor as in Clean.
std::vector<std::string> Strays(const Variables &before, const Variables &clean, const Variables &now) {
  auto valueIn = [](const Variables &m, const std::u16string &key) -> std::optional<std::vector<UINT8>> {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  Variables keys = before;
  keys.insert(clean.begin(), clean.end());
  keys.insert(now.begin(), now.end());
  std::vector<std::string> strays;
  for (const auto &[key, unused] : keys) {
    auto value = valueIn(now, key);
    if (value != valueIn(before, key) && value != valueIn(clean, key)) {
      strays.emplace_back(key.begin(), key.end() - sizeof(EFI_GUID) / 2);
    }
  }
  return strays;
}

// A header whose name cannot be allocated counts as malformed, as every
// failure of header parsing does; any other allocation failure is
// EFI_OUT_OF_RESOURCES.
bool IsAllocationFailureStatus(EFI_STATUS status) {
  return status == EFI_OUT_OF_RESOURCES || status == EFI_INVALID_PARAMETER;
}

// Arms the failure after the platform set-up, so only the driver's own
// allocations count.
EFI_STATUS EFIAPI EntryWithFailure(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gBeforeEntry = VariablesOf(host::Boot::Current().GetMachine());
  host::Boot::Current().GetPool().FailAllocation(gFailNth);
  return SetupDriverEntry(ImageHandle, SystemTable);
}

// Passes each registration on to the registry and records its status.
struct Registration {
  UINTN id;
  QuestionHandler handler;
  EFI_STATUS status;
};
std::vector<Registration> gRegistrations;
EFI_STATUS(EFIAPI *gRegister)(UINTN, QuestionHandler);
EFI_STATUS EFIAPI RecordingRegister(UINTN QuestionId, QuestionHandler Handler) {
  EFI_STATUS status = gRegister(QuestionId, Handler);
  gRegistrations.push_back({QuestionId, Handler, status});
  return status;
}

class FailureSweepTest : public SetupTest {
 protected:
  // A callback for a question no handler takes: the callback's own work only.
  EFI_STATUS Callback() {
    const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[3].ConfigAccess;
    EFI_IFR_TYPE_VALUE value = {};
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    return access->Callback(access, EFI_BROWSER_ACTION_CHANGED, question_id::kSelectLanguage, EFI_IFR_TYPE_NUM_SIZE_8,
                            &value, &request);
  }
  std::u16string BootOptionsRequest(const std::u16string &elements) {
    return ConfigHeader(SetupVariableGuid, u"VO_BootOptions") + elements;
  }
};

// The flag variables are written also after a failed registration, each
// with the value a start without a failure gives it (or, for the RAID flag,
// the value for an unreadable HddOptions), and no other variable changes.
TEST_F(FailureSweepTest, EntryPointReportsOutOfResourcesAndNeverCrashes) {
  // RAID mode in HddOptions (which the profile creates at the first boot):
  // the flags then depend on a variable read.
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  auto hdd = GetVariable(u"HddOptions", SetupVariableGuid);
  ASSERT_TRUE(hdd.has_value());
  (*hdd)[0] = 2;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"HddOptions", SetupVariableGuid, kNvBsRt, *hdd));
  Reboot();
  int failures = 0;
  std::vector<std::pair<Variables, Variables>> failed;  // before and after each failed start
  Variables clean;
  for (gFailNth = 1; gFailNth < 10000; ++gFailNth) {
    EFI_STATUS status = StartDriver(&EntryWithFailure);
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    if (!hit) {
      EXPECT_EQ(EFI_SUCCESS, status);
      clean = VariablesOf(Machine());
      break;
    }
    ++failures;
    failed.emplace_back(gBeforeEntry, VariablesOf(Machine()));
    // A failed registration is reported; the shared strings, the flags and
    // the protocols do not depend on it.
    if (status != EFI_SUCCESS) EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << gFailNth;
    Reboot();
  }
  EXPECT_GT(failures, 4);
  // An HddOptions that cannot be read counts as not RAID.
  const std::u16string memFlags =
      u"SetupMemFlags" + std::u16string(reinterpret_cast<const char16_t *>(&SetupVariableGuid), sizeof(EFI_GUID) / 2);
  for (size_t i = 0; i < failed.size(); ++i) {
    Variables &after = failed[i].second;
    if (after[memFlags] == std::vector<UINT8>{0, 0, 0, 0}) after[memFlags] = clean[memFlags];
    EXPECT_EQ(std::vector<std::string>(), Strays(failed[i].first, clean, after)) << "allocation " << i + 1;
  }
}

// The first callback registers the question table and ignores the registry's
// statuses, as designed: a row whose registration meets the failure has no
// handler for the rest of the boot (no later callback registers again), the
// other rows register, and the callback goes on as usual. The registry keeps
// its registrations in one pool array, allocated at the first one that
// succeeds (and replaced when it grows): the only block the call may leave.
TEST_F(FailureSweepTest, FirstCallbackLosesOnlyTheRegistrationsThatFail) {
  uint64_t hits = 0;
  for (uint64_t nth = 1; nth < 1000; ++nth) {
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    // A registry of its own, without the handlers the platform registered:
    // the driver's first registration is the one that allocates its array.
    ASSERT_EQ(EFI_SUCCESS, platform::InstallCallbackRegistry(SystemTable()));
    CallbackRegistryProtocol *registry = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&registry)));
    for (const QuestionHandlerEntry &row : kQuestionHandlers) {  // an empty registry: no array yet
      QuestionHandler found = nullptr;
      ASSERT_EQ(EFI_NOT_FOUND, registry->FindQuestionHandler(row.QuestionId, &found));
    }
    gRegistrations.clear();
    gRegister = registry->RegisterQuestionHandler;
    registry->RegisterQuestionHandler = RecordingRegister;
    Variables before = VariablesOf(Machine());
    size_t live = Pool().LiveBlocks();
    Pool().SetServiceAllocations(true);
    Pool().FailAllocation(nth);
    EFI_STATUS status = Callback();
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    Pool().SetServiceAllocations(false);

    EXPECT_EQ(EFI_SUCCESS, status) << "allocation " << nth;
    ASSERT_EQ(kQuestionHandlerCount, gRegistrations.size()) << "allocation " << nth;
    size_t registered = 0;
    for (const Registration &r : gRegistrations) {
      QuestionHandler found = nullptr;
      EFI_STATUS lookup = registry->FindQuestionHandler(r.id, &found);
      if (r.status == EFI_SUCCESS) {
        ++registered;
        EXPECT_EQ(EFI_SUCCESS, lookup) << "allocation " << nth << ", question " << r.id;
        EXPECT_EQ(r.handler, found) << "allocation " << nth << ", question " << r.id;
      } else {
        EXPECT_EQ(EFI_OUT_OF_RESOURCES, r.status) << "allocation " << nth << ", question " << r.id;
        EXPECT_EQ(EFI_NOT_FOUND, lookup) << "allocation " << nth << ", question " << r.id;
      }
    }
    EXPECT_EQ(live + (registered > 0 ? 1 : 0), Pool().LiveBlocks()) << "allocation " << nth;
    EXPECT_EQ(before, VariablesOf(Machine())) << "allocation " << nth;
    EXPECT_EQ(EFI_SUCCESS, Callback());
    EXPECT_EQ(kQuestionHandlerCount, gRegistrations.size()) << "allocation " << nth;
    registry->RegisterQuestionHandler = gRegister;
    if (!hit) {
      EXPECT_EQ(kQuestionHandlerCount, registered);
      break;
    }
    ++hits;
    EXPECT_LT(registered, kQuestionHandlerCount) << "allocation " << nth;
    if (HasFailure()) break;  // the first faulty run tells enough
  }
  EXPECT_GT(hits, 0u);
}

// The variables the config-access sweeps use: VO_BootOptions is read
// through the stack and allocates nothing of the driver's own; a variable
// above 512 bytes with a name above 47 characters takes every pool path
// (the name, the data, the size query).
struct ConfigSweepCase {
  const char16_t *name;
  size_t size;
  uint64_t extractHits;  // allocations ExtractConfig makes (the results among them)
  uint64_t routeHits;    // allocations RouteConfig makes
};
const ConfigSweepCase kConfigSweepCases[] = {
    {u"VO_BootOptions", 6, 1, 0},
    {u"SweepVariableWhoseNameIsLongerThanFortyEightCharacters", 600, 3, 2},
};

TEST_F(FailureSweepTest, ExtractConfigFreesEverythingOnEveryPath) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kConfigSweepCases[1].name, SetupVariableGuid, kNvBsRt,
                                     std::vector<UINT8>(kConfigSweepCases[1].size, 0x5A)));
  for (const ConfigSweepCase &c : kConfigSweepCases) {
    char width[32];
    std::snprintf(width, sizeof(width), "&OFFSET=0&WIDTH=%zx", c.size);
    std::u16string request =
        ConfigHeader(SetupVariableGuid, c.name) + std::u16string(width, width + std::strlen(width));
    size_t before = Pool().LiveBlocks();
    uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
      CHAR16 *progress = nullptr;
      CHAR16 *results = nullptr;
      EFI_STATUS status = access->ExtractConfig(access, request.c_str(), &progress, &results);
      if (status == EFI_SUCCESS) {
        ASSERT_NE(nullptr, results);
        BootServices()->FreePool(results);
      } else {
        EXPECT_TRUE(IsAllocationFailureStatus(status)) << "allocation " << nth << ": " << status;
      }
      EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
    });
    EXPECT_EQ(c.extractHits, runs) << std::u16string(c.name).size();
  }
}

TEST_F(FailureSweepTest, RouteConfigWritesAllOrNothing) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kConfigSweepCases[1].name, SetupVariableGuid, kNvBsRt,
                                     std::vector<UINT8>(kConfigSweepCases[1].size, 0x5A)));
  for (const ConfigSweepCase &c : kConfigSweepCases) {
    auto original = GetVariable(c.name, SetupVariableGuid);
    ASSERT_TRUE(original.has_value());
    std::u16string configuration = ConfigHeader(SetupVariableGuid, c.name) + u"&OFFSET=3&WIDTH=1&VALUE=2a";
    size_t before = Pool().LiveBlocks();
    uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
      ASSERT_EQ(EFI_SUCCESS, SetVariable(c.name, SetupVariableGuid, kNvBsRt, *original));
      CHAR16 *progress = nullptr;
      EFI_STATUS status = access->RouteConfig(access, configuration.c_str(), &progress);
      auto now = GetVariable(c.name, SetupVariableGuid);
      if (status == EFI_SUCCESS) {
        EXPECT_EQ(0x2a, (*now)[3]) << "allocation " << nth;
      } else {
        EXPECT_TRUE(IsAllocationFailureStatus(status)) << "allocation " << nth << ": " << status;
        EXPECT_EQ(original, now) << "allocation " << nth;
      }
      EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
    });
    EXPECT_EQ(c.routeHits, runs) << std::u16string(c.name).size();
  }
}

TEST_F(FailureSweepTest, EndOfDxeRefreshWritesTheNewBytesOrNothing) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  auto before = GetVariable(u"PlatformSupport", SetupVariableGuid);
  ASSERT_TRUE(before.has_value());
  ASSERT_GT(before->size(), 37u);
  (*before)[32] ^= 0xFF;  // the two bytes the refresh writes
  (*before)[37] ^= 0xFF;
  std::optional<std::vector<UINT8>> refreshed;
  uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformSupport", SetupVariableGuid, kBsRt, *before));
    EFI_EVENT event = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &event));
    size_t live = Pool().LiveBlocks();
    RefreshPlatformSupport(event, nullptr);
    EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
    EXPECT_FALSE(Boot().Events().IsOpen(event)) << "allocation " << nth;
    auto now = GetVariable(u"PlatformSupport", SetupVariableGuid);
    if (Pool().InjectedFailures() == 0)
      refreshed = now;  // the run without a failure
    else
      EXPECT_EQ(before, now) << "allocation " << nth;
  });
  EXPECT_GT(runs, 0u);
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_NE(before, refreshed);
}

TEST_F(FailureSweepTest, LocateInfoStringFindsTheLineOrWritesNothing) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
    EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(0x1);
    EFI_STRING_ID stringId = 0xABCD;
    size_t live = Pool().LiveBlocks();
    EFI_STATUS status = LocateInfoString(0, &handle, &stringId);
    EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
    if (status == EFI_SUCCESS) {
      EXPECT_NE(nullptr, Hii().Database().Find(handle)) << "allocation " << nth;
      EXPECT_NE(0xABCD, stringId) << "allocation " << nth;
    } else {
      EXPECT_EQ(EFI_NOT_FOUND, status) << "allocation " << nth;
      EXPECT_EQ(reinterpret_cast<EFI_HII_HANDLE>(0x1), handle) << "allocation " << nth;
      EXPECT_EQ(0xABCD, stringId) << "allocation " << nth;
    }
  });
  EXPECT_GT(runs, 0u);
}

TEST_F(FailureSweepTest, SmmMessagesTakeNoPool) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  uint64_t allocations = Pool().AllocationCount();
  UINT8 payload[2] = {1, 0};
  QueryPlatform(payload);
  FactoryDataRequest request = {kFactoryDataCheckFeatureByte, u"X", EFI_INVALID_PARAMETER};
  SubmitFactoryData(&request);
  EXPECT_EQ(allocations, Pool().AllocationCount());
}

}  // namespace
