// Each allocation of the entry point and of the config-access functions made
// to fail in turn: the stated status, nothing left allocated that the call
// should have freed, no variable changed by a failed save.
#include <string>

#include "driver/content/setup_variables.h"
#include "driver/core/entry.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "tests/support/config_header.h"
#include "tests/support/setup_fixture.h"

namespace {

uint64_t gFailNth;

// A header whose name cannot be allocated counts as malformed, as every
// failure of header parsing does; any other allocation failure is
// EFI_OUT_OF_RESOURCES.
bool IsAllocationFailureStatus(EFI_STATUS status) {
  return status == EFI_OUT_OF_RESOURCES || status == EFI_INVALID_PARAMETER;
}

// Arms the failure after the platform set-up, so only the driver's own
// allocations count.
EFI_STATUS EFIAPI EntryWithFailure(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  host::Boot::Current().GetPool().FailAllocation(gFailNth);
  return SetupDriverEntry(ImageHandle, SystemTable);
}

class FailureSweepTest : public SetupTest {
 protected:
  std::u16string BootOptionsRequest(const std::u16string &elements) {
    return ConfigHeader(SetupVariableGuid, u"VO_BootOptions") + elements;
  }
};

TEST_F(FailureSweepTest, EntryPointReportsOutOfResourcesAndNeverCrashes) {
  int failures = 0;
  for (gFailNth = 1; gFailNth < 10000; ++gFailNth) {
    EFI_STATUS status = StartDriver(&EntryWithFailure);
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    if (!hit) {
      EXPECT_EQ(EFI_SUCCESS, status);
      break;
    }
    ++failures;
    // A failed registration is reported; the shared strings, the flags and
    // the protocols do not depend on it.
    if (status != EFI_SUCCESS) EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << gFailNth;
    Reboot();
  }
  EXPECT_GT(failures, 4);
}

TEST_F(FailureSweepTest, ExtractConfigFreesEverythingOnEveryPath) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  std::u16string request = BootOptionsRequest(u"&OFFSET=0&WIDTH=6");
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
  EXPECT_GT(runs, 1u);
}

TEST_F(FailureSweepTest, RouteConfigWritesAllOrNothing) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  auto original = GetVariable(u"VO_BootOptions", SetupVariableGuid);
  ASSERT_TRUE(original.has_value());
  std::u16string configuration = BootOptionsRequest(u"&OFFSET=3&WIDTH=1&VALUE=2a");
  size_t before = Pool().LiveBlocks();
  uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", SetupVariableGuid, kNvBsRt, *original));
    CHAR16 *progress = nullptr;
    EFI_STATUS status = access->RouteConfig(access, configuration.c_str(), &progress);
    auto now = GetVariable(u"VO_BootOptions", SetupVariableGuid);
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(0x2a, (*now)[3]) << "allocation " << nth;
    } else {
      EXPECT_TRUE(IsAllocationFailureStatus(status)) << "allocation " << nth << ": " << status;
      EXPECT_EQ(original, now) << "allocation " << nth;
    }
    EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
  });
  EXPECT_GT(runs, 1u);
}

}  // namespace
