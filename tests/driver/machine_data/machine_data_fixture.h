// The Setup driver started on the whole host platform, with the dialog
// stand-in answering from a script and a browser that holds the varstores the
// machine-data editors work on.
#pragma once

#include <string>
#include <vector>

#include "driver/content/form_packages.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "platform/components/dialog/setup_dialog.h"
#include "tests/support/setup_fixture.h"

class MachineDataTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    AfterStart();
  }
  // Finds the dialog stand-in and prepares the browser; again after a reboot.
  void AfterStart() {
    VOID *protocol = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &protocol));
    dialog_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(protocol));
    ASSERT_NE(dialog_, nullptr);
    Browser().HoldUnusedStores(true);
  }

  // The user's answer to the next text entry: types Text and presses Enter.
  void Type(const std::u16string &text) {
    platform::DialogAnswer answer{EFI_SUCCESS, 0, text.c_str()};
    ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(dialog_, &answer));
  }
  // The user's answer to the next dialog: Esc.
  void Dismiss() {
    platform::DialogAnswer answer{EFI_ABORTED, 0, nullptr};
    ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(dialog_, &answer));
  }

  UINTN ShownCount() { return platform::ShownDialogCount(dialog_); }
  const platform::ShownDialog *Shown(UINTN index) { return platform::ShownDialogAt(dialog_, index); }
  std::u16string LineText(const platform::ShownDialog *shown, UINTN line) {
    return line < shown->LineCount ? std::u16string(shown->Lines[line].Text) : u"(no line)";
  }

  // Opens a formset of the driver in the browser on one of its forms.
  void OpenFormset(const EFI_GUID &formset, EFI_FORM_ID form = 0) {
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(formset), &formset, form));
  }

  // The question selected on the open form and Enter pressed, the text entry
  // answered with Typed; returns what Enter returned. Forgets the dialogs.
  EFI_STATUS Enter(EFI_QUESTION_ID id, const std::u16string &typed) {
    if (!Browser().SelectQuestion(id)) return EFI_NOT_FOUND;
    Type(typed);
    EFI_STATUS status = Browser().Activate();
    platform::ClearShownDialogs(dialog_);
    return status;
  }

  // One callback of Formset's config access for question Id, as the browser
  // makes it when the entry is selected (or with another Action).
  EFI_STATUS Callback(const EFI_GUID &formset, EFI_QUESTION_ID id,
                      EFI_BROWSER_ACTION action = EFI_BROWSER_ACTION_CHANGING) {
    for (UINTN i = 0; i < 4; ++i) {
      FormsetPrivate &record = gDriver.Formsets[i];
      if (!GuidEquals(record.FormsetGuid, formset)) continue;
      EFI_IFR_TYPE_VALUE value = {};
      EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
      return record.ConfigAccess.Callback(&record.ConfigAccess, action, id,
                                          EFI_IFR_TYPE_UNDEFINED, &value, &request);
    }
    return EFI_NOT_FOUND;
  }

  std::vector<UINT8> Pending(const char *varstore) {
    const std::vector<UINT8> *data = Browser().PendingData(varstore);
    return data != nullptr ? *data : std::vector<UINT8>();
  }

  // The UCS-2 text at Offset of Bytes, up to its NUL or Chars characters.
  static std::u16string TextAt(const std::vector<UINT8> &bytes, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars && offset + 2 * i + 1 < bytes.size(); ++i) {
      char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
    return text;
  }
  // Bytes of a slot holding Text: the text, then zeros to the slot's end.
  static std::vector<UINT8> Slot(const std::u16string &text, size_t chars) {
    std::vector<UINT8> bytes(2 * chars, 0);
    for (size_t i = 0; i < text.size() && i < chars; ++i) {
      bytes[2 * i] = static_cast<UINT8>(text[i]);
      bytes[2 * i + 1] = static_cast<UINT8>(text[i] >> 8);
    }
    return bytes;
  }
  static std::vector<UINT8> Range(const std::vector<UINT8> &bytes, size_t from, size_t count) {
    if (from + count > bytes.size()) return {};
    return std::vector<UINT8>(bytes.begin() + from, bytes.begin() + from + count);
  }

  platform::SetupDialogInstance *dialog_ = nullptr;
};
