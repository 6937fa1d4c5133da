/*
 * Tests the helpers for pool memory, for reading a variable into an allocated buffer and for
 * protocol notifications, on the services the fixture provides. Allocation failures are injected
 * one at a time, from a point on, or swept over a helper's allocations, to show that a failed call
 * hands back null and no stale output.
 */
#include "driver/base/pool.h"

#include "driver/base/protocol_notify.h"
#include "driver/base/variable.h"
#include "tests/driver/hii/hii_support_fixture.h"

namespace {

constexpr EFI_GUID kVendor = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kWatched = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

using PoolHelpers = HiiSupportTest;

TEST_F(PoolHelpers, AllocationsComeZeroedOrCopiedFromBootServicesData) {
  UINT8 *zeroed = static_cast<UINT8 *>(PoolAllocZero(16));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zeroed[i], 0);
  const char source[] = "copied";
  char *copy = static_cast<char *>(PoolAllocCopy(sizeof(source), source));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, source);
  EXPECT_EQ(PoolAllocCopy(4, nullptr), nullptr);

  PoolFreeAndClear(&copy);
  EXPECT_EQ(copy, nullptr);
  PoolFreeAndClear(&copy);  // an empty slot is left alone
  PoolFreeAndClear(static_cast<UINT8 **>(nullptr));
  PoolFree(zeroed);

  Pool().FailAllocationsFrom(1);
  EXPECT_EQ(PoolAlloc(8), nullptr);
  EXPECT_EQ(PoolAllocZero(8), nullptr);
  EXPECT_EQ(PoolAllocCopy(sizeof(source), source), nullptr);
}

TEST_F(PoolHelpers, AllocZeroIntoFillsOnlyAnEmptySlot) {
  UINT32 *slot = nullptr;
  EXPECT_EQ(PoolAllocZeroInto(&slot, 0), EFI_INVALID_PARAMETER);
  ASSERT_EQ(PoolAllocZeroInto(&slot, 8), EFI_SUCCESS);
  ASSERT_NE(slot, nullptr);
  UINT32 *first = slot;
  // A filled slot is refused and kept, since overwriting it would lose the block it points to.
  EXPECT_EQ(PoolAllocZeroInto(&slot, 8), EFI_INVALID_PARAMETER);
  EXPECT_EQ(slot, first);
  PoolFreeAndClear(&slot);

  // The 1 counts from this call, as an allocation has already succeeded above. The slot was
  // cleared first, so that the failure comes from the allocation and not from the check for a
  // filled slot.
  Pool().FailAllocation(1);
  EXPECT_EQ(PoolAllocZeroInto(&slot, 8), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(PoolHelpers, ReadVariableAllocReturnsTheDataAndItsSize) {
  ASSERT_EQ(SetVariable(u"Sample", kVendor, kBs, {1, 2, 3}), EFI_SUCCESS);
  VOID *data = nullptr;
  UINTN size = 0;
  ASSERT_EQ(ReadVariableAlloc(u"Sample", &kVendor, &data, &size), EFI_SUCCESS);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(static_cast<UINT8 *>(data)[2], 3);
  PoolFree(data);

  // Stale values show that a failed read resets both outputs, so a caller does not mistake old
  // contents for data.
  data = reinterpret_cast<VOID *>(1);
  size = 99;
  EXPECT_EQ(ReadVariableAlloc(u"Missing", &kVendor, &data, &size), EFI_NOT_FOUND);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadVariableAlloc(u"Sample", &kVendor, &data, nullptr), EFI_SUCCESS);
  PoolFree(data);
}

TEST_F(PoolHelpers, ReadVariableAllocSweep) {
  ASSERT_EQ(SetVariable(u"Sample", kVendor, kBs, {1, 2, 3}), EFI_SUCCESS);
  // `failing` is non-zero while an allocation is made to fail and 0 for the run where all succeed.
  // In the failing runs `data` is null, so PoolFree has to accept null.
  SweepAllocations([](uint64_t failing) {
    VOID *data = nullptr;
    UINTN size = 0;
    EFI_STATUS status = ReadVariableAlloc(u"Sample", &kVendor, &data, &size);
    EXPECT_EQ(status, failing ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS);
    EXPECT_EQ(data == nullptr, failing != 0);
    PoolFree(data);
  });
}

struct NotifyCount {
  int Calls = 0;
  VOID *Context = nullptr;
};

// Context is the NotifyCount that was handed to CreateProtocolNotify; it passes through VOID *, so
// the compiler cannot catch a wrong type.
VOID EFIAPI CountNotify(EFI_EVENT Event, VOID *Context) { static_cast<NotifyCount *>(Context)->Calls++; }

TEST_F(PoolHelpers, ProtocolNotifyRunsOnlyForLaterInstallations) {
  static int interfaceA = 0;
  static int interfaceB = 0;
  EFI_HANDLE before = nullptr;
  ASSERT_EQ(BootServices()->InstallProtocolInterface(&before, &kWatched, EFI_NATIVE_INTERFACE, &interfaceA),
            EFI_SUCCESS);

  NotifyCount count;
  VOID *registration = nullptr;
  ASSERT_EQ(CreateProtocolNotify(&kWatched, CountNotify, &count, &registration), EFI_SUCCESS);
  EXPECT_NE(registration, nullptr);
  // Registering does not report the interface that is already installed; a caller that needs it
  // has to locate it separately.
  EXPECT_EQ(count.Calls, 0);

  EFI_HANDLE after = nullptr;
  ASSERT_EQ(BootServices()->InstallProtocolInterface(&after, &kWatched, EFI_NATIVE_INTERFACE, &interfaceB),
            EFI_SUCCESS);
  EXPECT_EQ(count.Calls, 1);

  VOID *found = nullptr;
  // Given a registration, LocateProtocol considers installations made after it, so it finds
  // interfaceB although interfaceA is still installed.
  ASSERT_EQ(BootServices()->LocateProtocol(&kWatched, registration, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &interfaceB);

  NotifyCount second;
  EXPECT_EQ(CreateProtocolNotify(&kWatched, CountNotify, &second, nullptr), EFI_SUCCESS);
}

}  // namespace
