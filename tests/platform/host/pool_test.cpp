/*
 * Checks the pool behind the host boot services, which counts live blocks, bytes and pages, fails
 * chosen allocations on request, shows blocks to a hook as they are freed and records bad frees.
 * Tests arm a failure on the pool, make ordinary boot service calls and compare the statuses and
 * counts. Armed failures last until ClearFailures, and the firmware's own allocations take part
 * only after SetServiceAllocations(true).
 */
#include <cstring>

#include "tests/support/host_fixture.h"

namespace {

class PoolTest : public HostTest {};

TEST_F(PoolTest, CountsLiveBlocksAndBytes) {
  // Counts are compared with this starting point, since the pool may already hold blocks when the
  // test begins.
  size_t blocks = Pool().LiveBlocks(), bytes = Pool().LiveBytes();
  VOID *a = nullptr, *b = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->AllocatePool(EfiBootServicesData, 10, &a));
  // A request for zero bytes succeeds with a pointer of its own. It adds a block but no bytes,
  // hence two blocks and 10 bytes below.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->AllocatePool(EfiBootServicesData, 0, &b));
  EXPECT_NE(a, b);
  EXPECT_EQ(blocks + 2, Pool().LiveBlocks());
  EXPECT_EQ(bytes + 10, Pool().LiveBytes());
  EXPECT_EQ(EFI_SUCCESS, BootServices()->FreePool(a));
  EXPECT_EQ(EFI_SUCCESS, BootServices()->FreePool(b));
  EXPECT_EQ(blocks, Pool().LiveBlocks());
  EXPECT_EQ(bytes, Pool().LiveBytes());
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->AllocatePool(EfiConventionalMemory, 1, &a));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->AllocatePool(EfiBootServicesData, 1, nullptr));

  EFI_PHYSICAL_ADDRESS pages = 0;
  // Pages are counted apart from pool blocks and start on a 4096-byte boundary.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages));
  EXPECT_EQ(0u, pages % 4096);
  EXPECT_EQ(2u, Pool().LivePages());
  EXPECT_EQ(EFI_SUCCESS, BootServices()->FreePages(pages, 2));
  EXPECT_EQ(0u, Pool().LivePages());
}

TEST_F(PoolTest, FailsTheChosenAllocations) {
  struct {
    const char *what;
    bool from;
    // Counted from the moment the failure is armed, so 1 is the next allocation.
    uint64_t nth;
    std::vector<EFI_STATUS> expected;
  } const cases[] = {
      {"only the second", false, 2, {EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_SUCCESS, EFI_SUCCESS}},
      {"from the third on", true, 3, {EFI_SUCCESS, EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES}},
      {"from the next on",
       true,
       1,
       {EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES}},
  };
  for (const auto &c : cases) {
    if (c.from) {
      Pool().FailAllocationsFrom(c.nth);
    } else {
      Pool().FailAllocation(c.nth);
    }
    std::vector<EFI_STATUS> got;
    for (int i = 0; i < 4; ++i) {
      VOID *p = nullptr;
      got.push_back(BootServices()->AllocatePool(EfiBootServicesData, 8, &p));
      // Frees what succeeded, so that no case leaves a live block behind.
      if (got.back() == EFI_SUCCESS) BootServices()->FreePool(p);
    }
    EXPECT_EQ(c.expected, got) << c.what;
    // A "from" failure would go on into the next case without this.
    Pool().ClearFailures();
  }
  // This counter holds attempts, not live blocks, so the free at the end doesn't lower it.
  uint64_t attempts = Pool().AllocationCount();
  VOID *p = nullptr;
  BootServices()->AllocatePool(EfiBootServicesData, 8, &p);
  EXPECT_EQ(attempts + 1, Pool().AllocationCount());
  BootServices()->FreePool(p);
}

TEST_F(PoolTest, FreeHookSeesTheBytesBeforeTheyGo) {
  std::vector<UINT8> seen;
  Pool().SetFreeHook([&](const UINT8 *bytes, size_t size) { seen.assign(bytes, bytes + size); });
  VOID *p = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->AllocatePool(EfiBootServicesData, 3, &p));
  EXPECT_EQ(0xAF, static_cast<UINT8 *>(p)[0]);  // pool memory is not zeroed
  // Three bytes: both letters and the NUL, all of which the hook must still see.
  std::memcpy(p, "pw", 3);
  BootServices()->FreePool(p);
  EXPECT_EQ((std::vector<UINT8>{'p', 'w', 0}), seen);
}

TEST_F(PoolTest, BadFreesAreRecorded) {
  VOID *p = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->AllocatePool(EfiBootServicesData, 4, &p));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->FreePool(p));
  // The pool remembers freed blocks, so it can tell a second free from a pointer it never handed
  // out, such as the local below. Both return the same status and differ only in the recorded
  // message.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->FreePool(p));
  int local = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->FreePool(&local));
  ASSERT_EQ(2u, Pool().Errors().size());
  EXPECT_NE(std::string::npos, Pool().Errors()[0].find("double free"));
  EXPECT_NE(std::string::npos, Pool().Errors()[1].find("unknown pointer"));
  Pool().ClearErrors();  // else the fixture fails this test, as it should any other
}

}  // namespace

namespace {

class Sweep : public HostTest {};

// Three allocations, each failure handled: the sweep fails each in turn.
EFI_STATUS AllocateThree(EFI_BOOT_SERVICES *bs) {
  // Starts as nulls, so after a failure the clean-up can skip the blocks that were never
  // allocated. If the second fails, only the first is freed.
  VOID *blocks[3] = {};
  EFI_STATUS status = EFI_SUCCESS;
  for (auto &block : blocks) {
    status = bs->AllocatePool(EfiBootServicesData, 16, &block);
    if (EFI_ERROR(status)) break;
  }
  for (VOID *block : blocks) {
    if (block != nullptr) bs->FreePool(block);
  }
  return status;
}

TEST_F(Sweep, FailsEachAllocationOfAnOperationInTurn) {
  size_t blocks = Pool().LiveBlocks();
  std::vector<EFI_STATUS> statuses;
  // The operation runs four times: with its first, second and third allocation failing, then once
  // with none failing, which ends the sweep. The result counts just the three failing runs.
  uint64_t runs = SweepAllocationFailures([&](uint64_t) {
    statuses.push_back(AllocateThree(BootServices()));
    // Checked inside each run, so a block leaked on any one failure path is noticed.
    EXPECT_EQ(blocks, Pool().LiveBlocks());
  });
  EXPECT_EQ(3u, runs);
  EXPECT_EQ((std::vector<EFI_STATUS>{EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, EFI_SUCCESS}),
            statuses);
}

}  // namespace

namespace {

class ServiceAllocations : public HostTest {};

TEST_F(ServiceAllocations, FirmwareServicesCanRunOutOfMemoryWhenAsked) {
  constexpr EFI_GUID kProto = {0x4a1f0c22, 0x9b3e, 0x4d51, {0xa7, 0x60, 0x18, 0x2d, 0x95, 0xc4, 0x3e, 0x07}};
  int a = 0;
  EFI_EVENT event = nullptr;
  EFI_HANDLE handle = nullptr;
  // Armed before the services take part, so the first CreateEvent succeeding shows that it isn't
  // counted.
  Pool().FailAllocationsFrom(1);
  // Off: the services do not count.
  EXPECT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(0, 0, nullptr, nullptr, &event));
  Pool().SetServiceAllocations(true);
  EFI_EVENT other = nullptr;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, BootServices()->CreateEvent(0, 0, nullptr, nullptr, &other));
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, BootServices()->InstallMultipleProtocolInterfaces(&handle, &kProto, &a, nullptr));
  // A failed install must not create a handle.
  EXPECT_EQ(nullptr, handle);
  VOID *key = nullptr;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, BootServices()->RegisterProtocolNotify(&kProto, event, &key));
  // Argument checks come first.
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->InstallProtocolInterface(nullptr, &kProto, EFI_NATIVE_INTERFACE, &a));
  // Service allocations stay switched on, so the success below comes from clearing the failures
  // alone.
  Pool().ClearFailures();
  EXPECT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &kProto, EFI_NATIVE_INTERFACE, &a));
}

}  // namespace
