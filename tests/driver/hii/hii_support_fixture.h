// Host boot for the HII support layer: the driver's service record points at
// the boot's services (as the entry point leaves them) without running the rest
// of the driver's start-up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/base/memory.h"
#include "driver/base/services.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/support/host_fixture.h"
#include "uefi/global_variable.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

class HiiSupportTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }

  void SetUp() override {
    HostTest::SetUp();
    AttachDriver();
  }

  // Points the service record at the current boot; locates the HII services
  // the platform installed (null when it has none).
  void AttachDriver() {
    Boot().RunSetupSteps();
    MemZero(&gServices, sizeof(gServices));
    gServices.SystemTable = SystemTable();
    gServices.BootServices = BootServices();
    gServices.RuntimeServices = RuntimeServices();
    gServices.HiiDatabase = Locate<EFI_HII_DATABASE_PROTOCOL>(EFI_HII_DATABASE_PROTOCOL_GUID);
    gServices.HiiString = Locate<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID);
    gServices.HiiConfigRouting = Locate<EFI_HII_CONFIG_ROUTING_PROTOCOL>(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID);
  }

  // Sets (or with an empty value deletes) the platform language.
  void SetPlatformLanguage(const std::string &code) {
    if (code.empty()) {
      DeleteVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE);
      return;
    }
    std::vector<UINT8> bytes(code.begin(), code.end());
    bytes.push_back(0);
    ASSERT_EQ(SetVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE, kNvBsRt, bytes), EFI_SUCCESS);
  }

  template <class T>
  T *Locate(const EFI_GUID &guid) {
    VOID *p = nullptr;
    return EFI_ERROR(BootServices()->LocateProtocol(&guid, nullptr, &p)) ? nullptr : static_cast<T *>(p);
  }

  // Runs `operation` once to learn how many allocations it makes, then once
  // for each of them with that allocation failing. `operation` gets the
  // number of the failing allocation (0 for the first, clean run), checks
  // its result and releases whatever the operation handed out; each run
  // must leave the pool with the blocks it found.
  void SweepAllocations(const std::function<void(uint64_t failing)> &operation) {
    host::Pool &pool = Pool();
    size_t blocks = pool.LiveBlocks();
    uint64_t start = pool.AllocationCount();
    operation(0);
    ASSERT_EQ(pool.LiveBlocks(), blocks) << "the clean run leaves blocks behind";
    uint64_t count = pool.AllocationCount() - start;
    ASSERT_GT(count, 0u) << "the operation allocates nothing";
    for (uint64_t nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE(::testing::Message() << "allocation " << nth << " of " << count << " fails");
      pool.FailAllocation(nth);
      operation(nth);
      pool.ClearFailures();
      EXPECT_EQ(pool.LiveBlocks(), blocks);
    }
  }
};
