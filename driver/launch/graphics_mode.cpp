// Mode information records come from another component: a record too short
// to hold both resolutions is passed over.
#include "driver/launch/graphics_mode.h"

#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "uefi/protocol/graphics_output.h"

namespace {

// The bytes a record needs before both resolutions may be read: three 32-bit fields, 12 bytes.
constexpr UINTN kResolutionsEnd = offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, VerticalResolution) + sizeof(UINT32);

EFI_GRAPHICS_OUTPUT_PROTOCOL *ConsoleGraphics() {
  EFI_SYSTEM_TABLE *st = gServices.SystemTable;
  if (st == nullptr || st->ConsoleOutHandle == nullptr) return nullptr;
  VOID *protocol = nullptr;
  if (EFI_ERROR(gServices.BootServices->HandleProtocol(st->ConsoleOutHandle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                                       &protocol))) {
    return nullptr;
  }
  auto *gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(protocol);
  if (gop == nullptr || gop->Mode == nullptr || gop->QueryMode == nullptr || gop->SetMode == nullptr) return nullptr;
  return gop;
}

// Queries one mode; FALSE when the query fails or yields no usable record.
// The record is released before returning.
BOOLEAN QueryResolution(EFI_GRAPHICS_OUTPUT_PROTOCOL *gop, UINT32 mode, UINT32 *horizontal, UINT32 *vertical) {
  UINTN size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
  EFI_STATUS status = gop->QueryMode(gop, mode, &size, &info);
  PoolBuffer<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> record(EFI_ERROR(status) ? nullptr : info);
  if (!record || size < kResolutionsEnd) return FALSE;
  *horizontal = record.Get()->HorizontalResolution;
  *vertical = record.Get()->VerticalResolution;
  return TRUE;
}

}  // namespace

VOID SelectLargestGraphicsMode() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = ConsoleGraphics();
  if (gop == nullptr) return;
  UINT32 best = 0;
  UINT32 bestHorizontal = 0;
  UINT32 bestVertical = 0;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode; ++mode) {
    UINT32 horizontal = 0;
    UINT32 vertical = 0;
    // A mode that cannot be read is skipped without ending the search.
    if (!QueryResolution(gop, mode, &horizontal, &vertical)) continue;
    // Width decides before height, and the strict comparisons keep the earlier mode on a tie. With
    // 1280x1024, 1920x1080, 1920x1200 and 1920x1200 as modes 0 to 3, best goes 0, 1, 2 and stays
    // 2.
    if (horizontal > bestHorizontal || (horizontal == bestHorizontal && vertical > bestVertical)) {
      best = mode;
      bestHorizontal = horizontal;
      bestVertical = vertical;
    }
  }
  gop->SetMode(gop, best);
}

VOID SelectSetupGraphicsMode() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = ConsoleGraphics();
  if (gop == nullptr) return;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode; ++mode) {
    UINT32 horizontal = 0;
    UINT32 vertical = 0;
    if (!QueryResolution(gop, mode, &horizontal, &vertical)) continue;
    // Both dimensions must match: 1024x600 is passed over, and a larger mode is no substitute.
    if (horizontal == kSetupHorizontalResolution && vertical == kSetupVerticalResolution) {
      gop->SetMode(gop, mode);
      return;
    }
  }
}
