#include "driver/hii/popup.h"

#include "driver/base/locate.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/var_args.h"
#include "driver/hii/hii_string.h"

namespace {

// Everything one MessageBox builds, freed when it goes out of scope.
struct MessageBoxParts {
  CHAR16 *Title = nullptr;
  DialogLine **Lines = nullptr;
  UINTN LineCount = 0;
  PopupButton **Buttons = nullptr;

  MessageBoxParts() = default;
  MessageBoxParts(const MessageBoxParts &) = delete;
  MessageBoxParts &operator=(const MessageBoxParts &) = delete;
  ~MessageBoxParts() {
    if (Lines != nullptr) {
      for (UINTN i = 0; i < LineCount; ++i) {
        DialogLine *line = Lines[i];
        if (line == nullptr) continue;
        PoolFree(line->Text);
        PoolFree(line);
      }
      PoolFreeAndClear(&Lines);
    }
    if (Buttons != nullptr) {
      if (Buttons[0] != nullptr) PoolFree(Buttons[0]->Text);
      PoolFree(Buttons[0]);
      PoolFreeAndClear(&Buttons);
    }
    PoolFreeAndClear(&Title);
  }
};

constexpr UINTN kMaxLineCount = 0x10000;  // far beyond any box; keeps the array size in range

}  // namespace

EFI_STATUS GetSetupDialog(SetupDialogProtocol **Dialog) {
  if (Dialog == nullptr) return EFI_INVALID_PARAMETER;
  if (gServices.SetupDialog == nullptr) {
    gServices.SetupDialog = static_cast<SetupDialogProtocol *>(LocateInterface(&kSetupDialogProtocolGuid));
  }
  *Dialog = gServices.SetupDialog;
  return *Dialog != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS MessageBox(UINT16 TitleId, UINT8 Option1, UINT8 Option2, UINT16 ButtonId, UINTN LineCount, ...) {
  if (LineCount == 0 || LineCount > kMaxLineCount) return EFI_INVALID_PARAMETER;
  SetupDialogProtocol *dialog = nullptr;
  EFI_STATUS status = GetSetupDialog(&dialog);
  if (EFI_ERROR(status)) return status;

  MessageBoxParts parts;
  parts.LineCount = LineCount;
  status = PoolAllocZeroInto(&parts.Lines, (LineCount + 1) * sizeof(DialogLine *));
  if (!EFI_ERROR(status)) status = PoolAllocZeroInto(&parts.Buttons, 2 * sizeof(PopupButton *));
  if (EFI_ERROR(status)) return status;

  parts.Title = GetSharedString(TitleId);
  if (parts.Title == nullptr) return EFI_NOT_FOUND;

  VA_LIST ids;
  VA_START(ids, LineCount);
  for (UINTN i = 0; i < LineCount; ++i) {
    UINT16 id = static_cast<UINT16>(VA_ARG(ids, UINT32));
    status = PoolAllocZeroInto(&parts.Lines[i], sizeof(DialogLine));
    if (EFI_ERROR(status)) break;
    CHAR16 *text = GetSharedString(id);
    if (text == nullptr) {
      status = EFI_NOT_FOUND;
      break;
    }
    parts.Lines[i]->Kind = kDialogLineNormal;
    parts.Lines[i]->Text = text;
  }
  VA_END(ids);
  if (EFI_ERROR(status)) return status;

  status = PoolAllocZeroInto(&parts.Buttons[0], sizeof(PopupButton));
  if (!EFI_ERROR(status)) {
    parts.Buttons[0]->Text = GetSharedString(ButtonId);
    parts.Buttons[0]->Value = 0;
    if (parts.Buttons[0]->Text == nullptr) status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status)) return status;

  UINT64 answer = 0;  // which button was chosen is not reported
  return dialog->ShowPopup(parts.Title, 0, parts.Lines, parts.Buttons, 1, 0, 0, &answer, Option1, Option2);
}

EFI_STATUS AppendLine(CHAR16 **Lines, UINT64 *Count, UINT16 StringId) {
  if (Lines == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  // Checked before the text is fetched, so a full list leaves no buffer to free.
  if (*Count >= kLineListSlots) return EFI_OUT_OF_RESOURCES;
  CHAR16 *text = GetSharedString(StringId);
  if (text == nullptr) return EFI_NOT_FOUND;
  Lines[*Count] = text;
  ++*Count;
  return EFI_SUCCESS;
}

VOID FreeLineList(CHAR16 **Lines) {
  if (Lines == nullptr) return;
  // No count is passed and all ten slots are visited, so the array must start out nulled; an
  // uninitialised slot would be handed to FreePool.
  for (UINTN i = 0; i < kLineListSlots; ++i) PoolFreeAndClear(&Lines[i]);
}
