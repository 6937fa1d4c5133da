#include "driver/core/save_failure.h"

#include "content/string_ids.h"
#include "driver/base/format.h"
#include "driver/base/pool.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/popup.h"

namespace {
constexpr UINTN kStatusLineBytes = 64 * sizeof(CHAR16);
}  // namespace

VOID ShowSaveFailure(EFI_STRING_ID TitleId, EFI_STATUS Status) {
  SetupDialogProtocol *dialog = nullptr;
  if (EFI_ERROR(GetSetupDialog(&dialog))) return;
  PoolBuffer<CHAR16> title(GetSharedString(TitleId));
  PoolBuffer<CHAR16> ok(GetSharedString(kStrOk));
  PoolBuffer<CHAR16> line(static_cast<CHAR16 *>(PoolAllocZero(kStatusLineBytes)));
  if (!title || !ok || !line) return;
  FormatWide(line.Get(), kStatusLineBytes, u"%r", Status);
  DialogLine text = {kDialogLineNormal, 0, line.Get()};
  DialogLine *lines[] = {&text, nullptr};
  PopupButton button = {ok.Get(), 0};
  PopupButton *buttons[] = {&button, nullptr};
  UINT64 answer = 0;
  dialog->ShowPopup(title.Get(), 0, lines, buttons, 1, 0, 0, &answer, 0, 0);
}
