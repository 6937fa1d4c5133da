/*
 * Checks the password dialog in two ways: with key scripts queued on the instance, and with the
 * console presenter that draws on the host's text console. Both go through Read, which calls the
 * protocol's ReadPassword and may return a pool buffer that the test then owns. From SetUp on,
 * freed buffers are watched for the typed password, so such a text goes back through Free, which
 * wipes it first.
 */
#include "platform/components/password_dialog/password_dialog.h"

#include <algorithm>
#include <string>

#include "platform/components/password_dialog/console_presenter.h"
#include "tests/support/host_fixture.h"

namespace {

class PasswordDialog : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordDialog(BootServices(), &instance_));
    VOID *protocol = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, &protocol));
    dialog_ = static_cast<PasswordDialogProtocol *>(protocol);
    FailWhenAFreedBufferHolds({u"hunter"});
  }
  void TearDown() override {
    // Cleared first, so that nothing released by the base teardown reaches the hook.
    Pool().SetFreeHook(nullptr);
    HostTest::TearDown();
  }
  EFI_STATUS Read(UINT16 max, UINT16 *length, CHAR16 **text) {
    CHAR16 *lines[] = {const_cast<CHAR16 *>(u"Enter BIOS Administrator Password")};
    return dialog_->ReadPassword(u"BIOS Administrator Password", 1, lines, 1, max, length, text);
  }
  // Wipes and frees a text the dialog handed back.
  void Free(CHAR16 *text, UINT16 length) {
    // Only length characters need wiping, as the terminator is zero already; the free hook would
    // find "hunter" in an unwiped buffer.
    std::fill(text, text + length, u'\0');
    BootServices()->FreePool(text);
  }

  platform::PasswordDialogInstance *instance_ = nullptr;
  PasswordDialogProtocol *dialog_ = nullptr;
};

TEST_F(PasswordDialog, ScriptedKeysEditTheEntryAndNothingTypedIsRecorded) {
  struct Case {
    std::u16string Keys;
    UINT16 Max;
    EFI_STATUS Status;
    std::u16string Text;
  } cases[] = {
      {u"hunterx\b\r", 32, EFI_SUCCESS, u"hunter"},
      {u"hunter22\r", 6, EFI_SUCCESS, u"hunter"},  // the limit holds
      {u"\b\r", 32, EFI_SUCCESS, u""},             // nothing typed: no text
      {u"hunter\x1b", 32, EFI_ABORTED, u""},
      {u"hunter", 32, EFI_ABORTED, u""},  // the keys ran out
  };
  for (const Case &c : cases) {
    ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(instance_, c.Keys.c_str()));
    // 99 and not 0, so that the length check also proves the dialog writes 0 when no text is
    // returned.
    UINT16 length = 99;
    CHAR16 *text = nullptr;
    EXPECT_EQ(c.Status, Read(c.Max, &length, &text));
    EXPECT_EQ(c.Text.size(), length);
    if (c.Text.empty()) {
      EXPECT_EQ(nullptr, text);
    } else {
      ASSERT_NE(nullptr, text);
      EXPECT_EQ(c.Text, std::u16string(text));
      Free(text, length);
    }
    const platform::ShownPasswordDialog *shown =
        platform::ShownPasswordDialogAt(instance_, platform::ShownPasswordDialogCount(instance_) - 1);
    EXPECT_EQ(platform::kShownPasswordEntry, shown->Type);
    EXPECT_EQ(c.Max, shown->MaxLength);
    EXPECT_EQ(c.Status, shown->Result);
    const UINT8 *record = reinterpret_cast<const UINT8 *>(shown);
    const std::u16string secret = u"hunter";
    const UINT8 *pattern = reinterpret_cast<const UINT8 *>(secret.data());
    // std::search gives the end of the range when nothing matches. The 12 is six characters of two
    // bytes each, and the whole record is searched, not just its text fields.
    EXPECT_EQ(record + sizeof(*shown), std::search(record, record + sizeof(*shown), pattern, pattern + 12));
  }
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  EXPECT_EQ(EFI_ABORTED, Read(32, &length, &text));  // no script, no presenter
  EXPECT_EQ(EFI_INVALID_PARAMETER, Read(32, nullptr, &text));
}

TEST_F(PasswordDialog, ConsolePresenterShowsOnlyStars) {
  ASSERT_EQ(EFI_SUCCESS, platform::UsePasswordConsolePresenter(instance_, SystemTable()));
  host::Console &console = Boot().GetConsole();
  // The keys are queued beforehand because Read consumes them within the one call: seven letters,
  // a backspace and Enter leave the six of "hunter".
  console.PushText(u"hunterx");
  console.PushKey(SCAN_NULL, CHAR_BACKSPACE);
  console.PushKey(SCAN_NULL, u'\r');
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Read(32, &length, &text));
  ASSERT_EQ(6u, length);
  EXPECT_EQ(std::u16string(u"hunter"), std::u16string(text));
  Free(text, length);
  EXPECT_NE(std::u16string::npos, console.Output().find(u"BIOS Administrator Password"));
  EXPECT_NE(std::u16string::npos, console.Output().find(u"******"));
  EXPECT_EQ(std::u16string::npos, console.Output().find(u"hunter"));

  console.PushKey(SCAN_ESC, 0);
  EXPECT_EQ(EFI_ABORTED, Read(32, &length, &text));

  CHAR16 *lines[] = {const_cast<CHAR16 *>(u"Spaces are NOT allowed.")};
  CHAR16 *buttons[] = {const_cast<CHAR16 *>(u"OK")};
  // Enter presses the list's only button; it too is queued before the call that takes it.
  console.PushKey(SCAN_NULL, u'\r');
  EXPECT_EQ(EFI_SUCCESS, dialog_->ShowMessageList(u"Password Policies", 1, lines, 1, buttons, 0, 0));
  EXPECT_NE(std::u16string::npos, console.Output().find(u"Spaces are NOT allowed."));
  EXPECT_NE(std::u16string::npos, console.Output().find(u"[ OK ]"));
}

}  // namespace
