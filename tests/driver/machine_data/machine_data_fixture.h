// The Setup driver started on the whole host platform, with the dialog
// stand-in answering from a script and a browser that holds the varstores the
// machine-data editors work on.
#pragma once

#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"

class MachineDataTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));  // settings may be changed
    AfterStart();
  }
  // Finds the dialog stand-in and prepares the browser; again after a reboot.
  void AfterStart() {
    VOID *protocol = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &protocol));
    dialog_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(protocol));
    ASSERT_NE(dialog_, nullptr);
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

  // Main, then its "Set Machine Unique Data" form (Esc leads back to Main).
  void OpenMachineDataForm() {
    OpenFormset(kMainFormsetGuid);
    ASSERT_TRUE(Browser().SelectQuestion(question_id::kMachineUniqueDataEntry));
    ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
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
      return record.ConfigAccess.Callback(&record.ConfigAccess, action, id, EFI_IFR_TYPE_UNDEFINED, &value, &request);
    }
    return EFI_NOT_FOUND;
  }

  // The variable as the user sees it now: the driver's pending edit, else
  // the browser's pending copy, else the stored variable.
  std::vector<UINT8> Pending(const char *varstore) {
    std::u16string name(varstore, varstore + std::char_traits<char>::length(varstore));
    for (const PendingVariableEdit &edit : gDriver.PendingEdits) {
      if (edit.Guid != nullptr && name == edit.Name) return std::vector<UINT8>(edit.Data, edit.Data + edit.Size);
    }
    if (const std::vector<UINT8> *data = Browser().PendingData(varstore)) return *data;
    const EFI_GUID &guid = name == u"VO_TAGS" ? SetupVariableGuid : FactoryVariableGuid;
    return GetVariable(name, guid).value_or(std::vector<UINT8>());
  }

  // F10 as the firmware's browser saves: only when a question changed (an
  // edit the driver holds changes none), so a setting of the open formset
  // is switched first: "BIOS Rollback Policy" (Main), "Physical Presence
  // Interface" (Security) or "Startup Delay (sec.)" (Advanced).
  EFI_STATUS SaveWithAChangedSetting() {
    if (Browser().Formset() == nullptr) return EFI_NOT_READY;
    const EFI_GUID &open = Browser().Formset()->Guid;
    EFI_QUESTION_ID id = GuidEquals(open, kMainFormsetGuid) ? 0x11 : GuidEquals(open, kSecurityFormsetGuid) ? 0x4 : 0xD;
    UINT64 value = 0;
    if (!Browser().QuestionValue(id, value)) return EFI_NOT_FOUND;
    EFI_STATUS status = Browser().SetQuestionValue(id, value == 0 ? 1 : 0);
    return EFI_ERROR(status) ? status : Browser().Submit();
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
