// Host emulation of the boot-services pool and page allocator.
//
// One Pool belongs to one boot. It counts what is live (blocks and bytes),
// can fail chosen allocations for failure sweeps, lets a test look at a
// buffer's bytes just before it is freed (to prove that secrets were wiped),
// and records misuse (freeing an unknown pointer, double free) instead of
// crashing; the test fixture turns recorded misuse into a test failure.
//
// Fresh pool memory is filled with 0xAF, as firmware pool is not zeroed.
//
//   host::Pool &pool = host::Boot::Current().GetPool();
//   size_t before = pool.LiveBlocks();
//   pool.FailAllocation(3);          // the third allocation from now fails
//   pool.FailAllocationsFrom(1);     // every allocation from now on fails
//   pool.InjectedFailures();         // how many failed on purpose since
//   pool.SetFreeHook([](const UINT8 *p, size_t n) { ... });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uefi/system_table.h"

namespace host {

class Pool {
 public:
  // Called with a block's bytes and size just before the block is freed.
  using FreeHook = std::function<void(const UINT8 *bytes, size_t size)>;

  Pool() = default;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;
  ~Pool();  // drops every block still live

  // AllocatePool semantics: EFI_INVALID_PARAMETER for a null Buffer or a pool
  // type that cannot be allocated, EFI_OUT_OF_RESOURCES when an injected
  // failure hits. A size of 0 yields a valid, distinct pointer.
  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  // FreePool semantics: EFI_INVALID_PARAMETER for null or a pointer that is
  // not a live block (also recorded as misuse).
  EFI_STATUS Free(VOID *buffer);

  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                           EFI_PHYSICAL_ADDRESS *memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);

  // Live pool blocks and their bytes (pages are counted apart).
  size_t LiveBlocks() const { return blocks_.size(); }
  size_t LiveBytes() const { return liveBytes_; }
  size_t LivePages() const { return livePages_; }
  // Allocation attempts (pool and pages) since the pool was made, failed ones
  // included: run an operation once to learn how many a sweep must cover.
  uint64_t AllocationCount() const { return attempts_; }
  // True when Buffer is a live pool block; Size receives its size.
  bool IsLive(const VOID *buffer, size_t *size = nullptr) const;

  // Failure injection, counted in allocation attempts from now (1 = the next
  // one). FailAllocation fails that one attempt only; FailAllocationsFrom
  // fails it and every later one. ClearFailures turns both off.
  void FailAllocation(uint64_t nth);
  void FailAllocationsFrom(uint64_t nth);
  void ClearFailures();
  // Allocations failed on purpose since the last of the three calls above:
  // 0 after a run tells a sweep that the run made fewer allocations than nth.
  uint64_t InjectedFailures() const { return injected_; }

  void SetFreeHook(FreeHook hook) { freeHook_ = std::move(hook); }

  // Off by default. When on, the services that allocate inside firmware
  // (CreateEvent, CreateEventEx, InstallProtocolInterface and its multiple
  // form, RegisterProtocolNotify, LoadImage, InstallConfigurationTable with a
  // new GUID) count as allocation attempts once their arguments are checked,
  // and fail with EFI_OUT_OF_RESOURCES, changing nothing, when an injected
  // failure hits them, as they can on firmware.
  void SetServiceAllocations(bool on) { serviceAllocations_ = on; }
  // For those services: false when the service must fail for want of memory.
  bool ChargeService() { return !serviceAllocations_ || !ShouldFail(); }

  // Misuse seen so far (unknown pointer, double free), one line each.
  const std::vector<std::string> &Errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

 private:
  bool ShouldFail();

  struct Block {
    size_t size;
    EFI_MEMORY_TYPE type;
  };
  std::unordered_map<const VOID *, Block> blocks_;
  // Recently freed addresses not handed out again, to name a double free
  // as such; only the latest kFreedRemembered are kept, so that a long run
  // (a fuzz target on one boot) does not grow the set without end.
  static constexpr size_t kFreedRemembered = 1u << 16;
  void RememberFreed(const VOID *p);
  std::unordered_set<const VOID *> freed_;
  std::vector<const VOID *> freedRing_;
  size_t freedNext_ = 0;
  std::unordered_map<EFI_PHYSICAL_ADDRESS, UINTN> pages_;
  size_t liveBytes_ = 0;
  size_t livePages_ = 0;
  uint64_t attempts_ = 0;
  uint64_t failOnly_ = 0;  // attempt number that fails, 0 = none
  uint64_t failFrom_ = 0;  // first attempt number of a failing run, 0 = none
  uint64_t injected_ = 0;
  bool serviceAllocations_ = false;
  FreeHook freeHook_;
  std::vector<std::string> errors_;
};

}  // namespace host
