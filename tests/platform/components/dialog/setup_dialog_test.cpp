#include "platform/components/dialog/setup_dialog.h"

#include "platform/components/dialog/console_presenter.h"

#include <string>

#include "tests/support/host_fixture.h"

namespace {

class SetupDialog : public HostTest {
 protected:
  // The instance comes from the install call and the protocol from a lookup by GUID, so the tests
  // reach the dialogs the way a client does.
  void SetUp() override {
    HostTest::SetUp();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(platform::InstallSetupDialog(BootServices(), &handle, &instance_), EFI_SUCCESS);
    VOID *protocol = nullptr;
    ASSERT_EQ(BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &protocol), EFI_SUCCESS);
    dialog_ = static_cast<SetupDialogProtocol *>(protocol);
  }

  // Scripts one dialog. The button is a position in the button array, not the value that button
  // answers; text matters only to text entries.
  void Queue(EFI_STATUS status, UINTN button, const CHAR16 *text = nullptr) {
    platform::DialogAnswer answer{status, button, text};
    ASSERT_EQ(platform::QueueDialogAnswer(instance_, &answer), EFI_SUCCESS);
  }

  platform::SetupDialogInstance *instance_ = nullptr;
  SetupDialogProtocol *dialog_ = nullptr;
};

TEST_F(SetupDialog, PopupRecordsWhatItShowsAndAnswersTheChosenButton) {
  DialogLine first{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"first")};
  DialogLine hint{kDialogLineHint, 0, const_cast<CHAR16 *>(u"hint")};
  DialogLine *lines[] = {&first, &hint, nullptr};
  PopupButton yes{const_cast<CHAR16 *>(u"Yes"), 7};
  PopupButton no{const_cast<CHAR16 *>(u"No"), 9};
  PopupButton *buttons[] = {&yes, &no, nullptr};

  UINT64 answer = 0;
  // Without a script: the default button.
  EXPECT_EQ(dialog_->ShowPopup(u"Title", 0, lines, buttons, 1, 0, 0, &answer, 2, 3), EFI_SUCCESS);
  EXPECT_EQ(answer, 7u);
  // Position 1 is "No", so the popup answers that button's value, 9, and not the position.
  Queue(EFI_SUCCESS, 1);
  EXPECT_EQ(dialog_->ShowPopup(u"Title", 0, lines, buttons, 1, 0, 0, &answer, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(answer, 9u);
  Queue(EFI_ABORTED, 0);
  // A marker that no button uses: an aborted popup must leave the caller's answer untouched.
  answer = 42;
  EXPECT_EQ(dialog_->ShowPopup(u"Title", 0, lines, buttons, 1, 0, 0, &answer, 0, 0), EFI_ABORTED);
  EXPECT_EQ(answer, 42u);

  // The aborted popup is recorded as well, and index 0 is the oldest. The terminating nulls of the
  // arrays are not counted, which leaves two lines and two buttons.
  ASSERT_EQ(platform::ShownDialogCount(instance_), 3u);
  const platform::ShownDialog *shown = platform::ShownDialogAt(instance_, 0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::u16string(shown->Title), u"Title");
  ASSERT_EQ(shown->LineCount, 2u);
  EXPECT_EQ(shown->Lines[1].Kind, kDialogLineHint);
  EXPECT_EQ(std::u16string(shown->Lines[1].Text), u"hint");
  ASSERT_EQ(shown->ButtonCount, 2u);
  EXPECT_EQ(std::u16string(shown->Buttons[1].Text), u"No");
  // The last two arguments of the first popup, 2 and 3, are recorded as they were passed.
  EXPECT_EQ(shown->Option1, 2);
  EXPECT_EQ(shown->Option2, 3);
  EXPECT_EQ(platform::ShownDialogAt(instance_, 2)->Result, EFI_ABORTED);

  EXPECT_EQ(dialog_->ShowPopup(u"T", 0, nullptr, buttons, 1, 0, 0, &answer, 0, 0), EFI_INVALID_PARAMETER);
  // An array with nothing but its terminator offers no button to choose and is refused like a null
  // line array.
  PopupButton *none[] = {nullptr};
  EXPECT_EQ(dialog_->ShowPopup(u"T", 0, lines, none, 1, 0, 0, &answer, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dialog_->Reserved0(), EFI_UNSUPPORTED);
}

TEST_F(SetupDialog, TextInputHandsBackTheTypedTextUpToTheLimit) {
  DialogLine line{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"Asset Tag")};
  DialogLine *lines[] = {&line, nullptr};
  // Both outputs start with values that no dismissed entry may return, so the zero and the null
  // below must have been written by the call.
  UINT16 count = 99;
  CHAR16 *text = reinterpret_cast<CHAR16 *>(1);

  // Without a script the entry is dismissed.
  EXPECT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 8, &count, &text), EFI_ABORTED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(text, nullptr);

  // Ten characters are typed against a limit of 8, so the last two are cut and the count is 8.
  Queue(EFI_SUCCESS, 0, u"ABCDEFGHIJ");
  ASSERT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 8, &count, &text), EFI_SUCCESS);
  EXPECT_EQ(count, 8u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"ABCDEFGH");
  EXPECT_TRUE(Pool().IsLive(text)) << "the text is pool the caller frees";
  BootServices()->FreePool(text);

  // Confirming an empty entry succeeds but yields a null text, so a caller must not take
  // EFI_SUCCESS as proof of a buffer.
  Queue(EFI_SUCCESS, 0, u"");
  EXPECT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 8, &count, &text), EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(text, nullptr);

  // Index 1 is the second entry, since the dismissed one took index 0. Its record holds the text
  // after the cut to the limit.
  const platform::ShownDialog *shown = platform::ShownDialogAt(instance_, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Type, platform::kShownTextInput);
  EXPECT_EQ(shown->MaxChars, 8u);
  EXPECT_EQ(std::u16string(shown->Typed), u"ABCDEFGH");

  Queue(EFI_SUCCESS, 0, u"X");
  // With the next allocation failing, even a confirmed entry reports an error and hands back no
  // text.
  Pool().FailAllocation(1);
  EXPECT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 8, &count, &text), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(text, nullptr);
}

TEST_F(SetupDialog, PresenterAnswersInPlaceOfTheScript) {
  struct Seen {
    std::u16string Title;
    int Calls = 0;
  } seen;
  // The lambda captures nothing so that it can serve as a plain function pointer; its state comes
  // through the context, and seen must therefore outlive the dialogs shown here.
  platform::SetDialogPresenter(
      instance_,
      [](VOID *context, const platform::ShownDialog *dialog, platform::DialogAnswer *answer) {
        auto *s = static_cast<Seen *>(context);
        // Copied into a string of its own, so the later check does not depend on the record behind
        // the pointer.
        s->Title = dialog->Title;
        ++s->Calls;
        *answer = {EFI_SUCCESS, 0, u"typed"};
      },
      &seen);
  DialogLine line{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"line")};
  DialogLine *lines[] = {&line, nullptr};
  UINT16 count = 0;
  CHAR16 *text = nullptr;
  ASSERT_EQ(dialog_->ReadTextInput(u"Entry", 0, lines, nullptr, 20, &count, &text), EFI_SUCCESS);
  EXPECT_EQ(seen.Calls, 1);
  EXPECT_EQ(seen.Title, u"Entry");
  EXPECT_EQ(std::u16string(text), u"typed");
  BootServices()->FreePool(text);
}

TEST_F(SetupDialog, KeepsTheMostRecentDialogs) {
  DialogLine line{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"line")};
  DialogLine *lines[] = {&line, nullptr};
  PopupButton ok{const_cast<CHAR16 *>(u"OK"), 0};
  PopupButton *buttons[] = {&ok, nullptr};
  UINT64 answer = 0;
  // Two dialogs more than the record holds. Indices keep counting from the first dialog shown, so
  // 0 and 1 have dropped out and 2 is the oldest still available, while the count includes the
  // dropped ones.
  for (UINTN i = 0; i < platform::kShownHistory + 2; ++i) {
    dialog_->ShowPopup(u"T", 0, lines, buttons, 1, 0, 0, &answer, 0, 0);
  }
  EXPECT_EQ(platform::ShownDialogCount(instance_), platform::kShownHistory + 2);
  EXPECT_EQ(platform::ShownDialogAt(instance_, 1), nullptr);
  EXPECT_NE(platform::ShownDialogAt(instance_, 2), nullptr);
  platform::ClearShownDialogs(instance_);
  EXPECT_EQ(platform::ShownDialogCount(instance_), 0u);
}

TEST_F(SetupDialog, ConsolePresenterDrawsTheBoxAndReadsKeys) {
  ASSERT_EQ(platform::UseConsolePresenter(instance_, SystemTable()), EFI_SUCCESS);
  host::Console &console = Boot().GetConsole();
  DialogLine line{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"Passwords are not the same")};
  DialogLine *lines[] = {&line, nullptr};
  PopupButton ok{const_cast<CHAR16 *>(u"OK"), 5};
  PopupButton cancel{const_cast<CHAR16 *>(u"Cancel"), 6};
  PopupButton *buttons[] = {&ok, &cancel, nullptr};

  // Keys are queued before the call because the dialog reads them while it runs. The selection
  // starts on "OK", Right moves it to "Cancel" and Enter takes it, so the answer is 6.
  console.PushKey(SCAN_RIGHT, 0);
  console.PushKey(SCAN_NULL, u'\r');
  UINT64 answer = 0;
  EXPECT_EQ(dialog_->ShowPopup(u"Password", 0, lines, buttons, 1, 0, 0, &answer, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(answer, 6u);
  EXPECT_NE(console.Output().find(u"Password"), std::u16string::npos);
  EXPECT_NE(console.Output().find(u"Passwords are not the same"), std::u16string::npos);
  EXPECT_NE(console.Output().find(u"Cancel"), std::u16string::npos);

  // Esc closes the popup without choosing a button.
  console.PushKey(SCAN_ESC, 0);
  EXPECT_EQ(dialog_->ShowPopup(u"Password", 0, lines, buttons, 1, 0, 0, &answer, 0, 0), EFI_ABORTED);

  // Typing: the limit holds, Backspace removes, Enter confirms.
  console.PushText(u"abcd");
  // "abcd" fills the limit of 4, Backspace leaves "abc", "x" makes it "abcx", and "y" no longer
  // fits and is dropped.
  console.PushKey(SCAN_NULL, CHAR_BACKSPACE);
  console.PushText(u"xy");
  console.PushKey(SCAN_NULL, u'\r');
  UINT16 count = 0;
  CHAR16 *text = nullptr;
  ASSERT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 4, &count, &text), EFI_SUCCESS);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"abcx");
  EXPECT_EQ(count, 4u);
  BootServices()->FreePool(text);

  // Esc discards what was typed. The variable still holds the pointer freed above, so the null
  // check also shows that a cancelled entry overwrites it and no stale buffer is freed twice.
  console.PushText(u"zz");
  console.PushKey(SCAN_ESC, 0);
  EXPECT_EQ(dialog_->ReadTextInput(u"", 0, lines, nullptr, 4, &count, &text), EFI_ABORTED);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
