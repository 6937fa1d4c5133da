#include "platform/components/support/popup.h"

#include "platform/components/support/memory.h"
#include "uefi/platform/setup_dialog_protocol.h"

namespace platform {
namespace {

// The DialogLine records and the null-ended pointer array for Lines.
struct LineArray {
  DialogLine Records[kPopupMaxLines];
  DialogLine *Pointers[kPopupMaxLines + 1];
};

SetupDialogProtocol *LocateDialog(EFI_BOOT_SERVICES *bs) {
  VOID *protocol = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &protocol))) return nullptr;
  return static_cast<SetupDialogProtocol *>(protocol);
}

LineArray *MakeLines(EFI_BOOT_SERVICES *bs, const CHAR16 *const *lines) {
  auto *array = static_cast<LineArray *>(AllocateZeroed(bs, sizeof(LineArray)));
  if (array == nullptr) return nullptr;
  for (UINTN i = 0; lines != nullptr && lines[i] != nullptr && i < kPopupMaxLines; ++i) {
    array->Records[i].Kind = kDialogLineNormal;
    array->Records[i].Text = const_cast<CHAR16 *>(lines[i]);
    array->Pointers[i] = &array->Records[i];
  }
  return array;
}

EFI_STATUS Popup(EFI_BOOT_SERVICES *bs, const CHAR16 *title, const CHAR16 *const *lines, PopupButton *buttons,
                 UINTN buttonCount, UINT8 defaultButton, UINT64 *answer) {
  SetupDialogProtocol *dialog = LocateDialog(bs);
  if (dialog == nullptr) return EFI_NOT_FOUND;
  LineArray *array = MakeLines(bs, lines);
  if (array == nullptr) return EFI_OUT_OF_RESOURCES;
  PopupButton *pointers[3] = {};
  for (UINTN i = 0; i < buttonCount && i < 2; ++i) pointers[i] = &buttons[i];
  EFI_STATUS status = dialog->ShowPopup(title, 0, array->Pointers, pointers, 1, defaultButton, 0, answer, 0, 0);
  bs->FreePool(array);
  return status;
}

}  // namespace

EFI_STATUS ShowMessage(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines) {
  if (BootServices == nullptr) return EFI_INVALID_PARAMETER;
  PopupButton ok = {const_cast<CHAR16 *>(u"OK"), 0};
  UINT64 answer = 0;
  return Popup(BootServices, Title, Lines, &ok, 1, 0, &answer);
}

BOOLEAN AskYesNo(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines) {
  if (BootServices == nullptr) return FALSE;
  constexpr UINT64 kYes = 1;
  PopupButton buttons[2] = {{const_cast<CHAR16 *>(u"Yes"), kYes}, {const_cast<CHAR16 *>(u"No"), 0}};
  UINT64 answer = 0;
  EFI_STATUS status = Popup(BootServices, Title, Lines, buttons, 2, 1, &answer);
  return !EFI_ERROR(status) && answer == kYes ? TRUE : FALSE;
}

EFI_STATUS ReadTextLine(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Title, const CHAR16 *const *Lines,
                        UINT16 MaxChars, CHAR16 **Text) {
  if (BootServices == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  *Text = nullptr;
  SetupDialogProtocol *dialog = LocateDialog(BootServices);
  if (dialog == nullptr) return EFI_NOT_FOUND;
  LineArray *array = MakeLines(BootServices, Lines);
  if (array == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT16 count = 0;
  CHAR16 *typed = nullptr;
  EFI_STATUS status = dialog->ReadTextInput(Title, 0, array->Pointers, nullptr, MaxChars, &count, &typed);
  BootServices->FreePool(array);
  if (EFI_ERROR(status)) {
    FreeIfSet(BootServices, typed);
    return status;
  }
  if (typed == nullptr) {
    typed = static_cast<CHAR16 *>(AllocateZeroed(BootServices, sizeof(CHAR16)));
    if (typed == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  *Text = typed;
  return EFI_SUCCESS;
}

}  // namespace platform
