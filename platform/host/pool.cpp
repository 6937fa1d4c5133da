/*
 * Serves pool and page requests from the C heap and keeps a record of each live allocation. Both
 * allocators check their arguments, pass through ShouldFail, which numbers the attempt and applies
 * injected failures, and only then take memory and enter it in blocks_ or pages_. The free
 * functions look the address up in those maps first, so a non-null address without a record is
 * logged in errors_ and not released.
 */
#include "platform/host/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr UINT8 kFreshFill = 0xAF;
constexpr UINTN kPageSize = 4096;
// Requests above this are refused as firmware would refuse them for want of memory.
constexpr UINTN kMaxAllocation = UINTN{1} << 32;

// The two high ranges are tested first because their values also lie above EfiMaxMemoryType and
// would be refused by the next test.
bool IsAllocatableType(EFI_MEMORY_TYPE type) {
  if (static_cast<UINT32>(type) >= 0x80000000u) return true;  // OS-defined
  if (static_cast<UINT32>(type) >= 0x70000000u) return true;  // OEM-defined
  if (type >= EfiMaxMemoryType) return false;
  return type != EfiConventionalMemory && type != EfiPersistentMemory && type != EfiUnacceptedMemoryType;
}

std::string PointerText(const VOID *p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

}  // namespace

Pool::~Pool() {
  for (auto &entry : blocks_) std::free(const_cast<VOID *>(entry.first));
  for (auto &entry : pages_) std::free(reinterpret_cast<VOID *>(static_cast<uintptr_t>(entry.first)));
}

bool Pool::ShouldFail() {
  ++attempts_;
  // attempts_ already includes the current attempt here. The two modes are independent, and either
  // one is enough to fail it.
  bool fail = (failOnly_ != 0 && attempts_ == failOnly_) || (failFrom_ != 0 && attempts_ >= failFrom_);
  if (fail) ++injected_;
  return fail;
}

void Pool::FailAllocation(uint64_t nth) {
  // Turns a relative count into an absolute attempt number: after 10 attempts, nth = 3 stores 13.
  // Zero switches this mode off.
  failOnly_ = nth == 0 ? 0 : attempts_ + nth;
  injected_ = 0;
}
void Pool::FailAllocationsFrom(uint64_t nth) {
  failFrom_ = nth == 0 ? 0 : attempts_ + nth;
  injected_ = 0;
}
void Pool::ClearFailures() {
  failOnly_ = failFrom_ = 0;
  injected_ = 0;
}

EFI_STATUS Pool::Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  if (buffer == nullptr || !IsAllocatableType(type)) return EFI_INVALID_PARAMETER;
  // ShouldFail runs first, so an oversized request still counts as an attempt.
  if (ShouldFail() || size > kMaxAllocation) return EFI_OUT_OF_RESOURCES;
  // malloc(0) may return null, which would look like exhaustion, so one byte is requested; the
  // recorded size stays 0.
  VOID *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return EFI_OUT_OF_RESOURCES;
  std::memset(p, kFreshFill, size);
  blocks_[p] = Block{size, type};
  // The heap may reuse a freed address; it is live again and must leave the freed set.
  freed_.erase(p);
  liveBytes_ += size;
  *buffer = p;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(VOID *buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  auto it = blocks_.find(buffer);
  if (it == blocks_.end()) {
    errors_.push_back((freed_.count(buffer) ? "FreePool: double free of " : "FreePool: unknown pointer ") +
                      PointerText(buffer));
    return EFI_INVALID_PARAMETER;
  }
  if (freeHook_) freeHook_(static_cast<const UINT8 *>(buffer), it->second.size);
  liveBytes_ -= it->second.size;
  blocks_.erase(it);
  RememberFreed(buffer);
  std::free(buffer);
  return EFI_SUCCESS;
}

void Pool::RememberFreed(const VOID *p) {
  if (freedRing_.size() < kFreedRemembered) {
    freedRing_.push_back(p);
  } else {
    // Once the ring is full, freedNext_ marks its oldest entry. Slot 65535 is followed by slot 0.
    freed_.erase(freedRing_[freedNext_]);  // the oldest one is forgotten
    freedRing_[freedNext_] = p;
    freedNext_ = (freedNext_ + 1) % kFreedRemembered;
  }
  freed_.insert(p);
}

bool Pool::IsLive(const VOID *buffer, size_t *size) const {
  auto it = blocks_.find(buffer);
  if (it == blocks_.end()) return false;
  if (size != nullptr) *size = it->second.size;
  return true;
}

EFI_STATUS Pool::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                               EFI_PHYSICAL_ADDRESS *memory) {
  if (memory == nullptr || !IsAllocatableType(memoryType) || type >= MaxAllocateType) return EFI_INVALID_PARAMETER;
  // The host cannot place pages at a chosen address.
  if (type == AllocateAddress) return EFI_NOT_FOUND;
  // Dividing the limit avoids overflow in pages * kPageSize: at most 1048576 pages pass.
  if (ShouldFail() || pages == 0 || pages > kMaxAllocation / kPageSize) return EFI_OUT_OF_RESOURCES;
  VOID *p = std::aligned_alloc(kPageSize, pages * kPageSize);
  if (p == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_PHYSICAL_ADDRESS address = reinterpret_cast<uintptr_t>(p);
  // *memory is an input here, the highest address the last byte may have: one page at 0x10000 ends
  // at 0x10FFF.
  if (type == AllocateMaxAddress && address + pages * kPageSize - 1 > *memory) {
    std::free(p);
    return EFI_NOT_FOUND;
  }
  std::memset(p, kFreshFill, pages * kPageSize);
  pages_[address] = pages;
  livePages_ += pages;
  *memory = address;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  auto it = pages_.find(memory);
  if (it == pages_.end()) {
    errors_.push_back("FreePages: unknown address " + PointerText(reinterpret_cast<VOID *>(memory)));
    return EFI_NOT_FOUND;
  }
  // Part of an allocation cannot be freed; on a mismatch it stays live and on record.
  if (it->second != pages) {
    errors_.push_back("FreePages: page count differs from the allocation at " +
                      PointerText(reinterpret_cast<VOID *>(memory)));
    return EFI_INVALID_PARAMETER;
  }
  livePages_ -= pages;
  pages_.erase(it);
  std::free(reinterpret_cast<VOID *>(static_cast<uintptr_t>(memory)));
  return EFI_SUCCESS;
}

}  // namespace host
