#include "tests/support/host_fixture.h"

namespace {

class ConsoleTest : public HostTest {};

TEST_F(ConsoleTest, ConOutCapturesTextAndModes) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = SystemTable()->ConOut;
  ASSERT_EQ(EFI_SUCCESS, out->ClearScreen(out));
  ASSERT_EQ(EFI_SUCCESS, out->OutputString(out, u"Hello\r\n"));
  ASSERT_EQ(EFI_SUCCESS, out->SetCursorPosition(out, 5, 2));
  ASSERT_EQ(EFI_SUCCESS, out->OutputString(out, u"x"));
  EXPECT_EQ(u"Hello\r\nx", Boot().GetConsole().Output());
  EXPECT_EQ(6, out->Mode->CursorColumn);
  EXPECT_EQ(2, out->Mode->CursorRow);
  EXPECT_EQ(1u, Boot().GetConsole().ClearScreenCount());
  std::vector<std::u16string> screen = Boot().GetConsole().Screen();
  ASSERT_EQ(31u, screen.size());
  EXPECT_EQ(u"Hello" + std::u16string(95, u' '), screen[0]);
  EXPECT_EQ(u"     x", screen[2].substr(0, 6));

  struct {
    UINTN mode;
    EFI_STATUS status;
    UINTN columns, rows;
  } const modes[] = {
      {0, EFI_SUCCESS, 80, 25}, {1, EFI_UNSUPPORTED, 0, 0}, {2, EFI_SUCCESS, 100, 31}, {3, EFI_UNSUPPORTED, 0, 0}};
  for (const auto &m : modes) {
    UINTN columns = 0, rows = 0;
    EXPECT_EQ(m.status, out->QueryMode(out, m.mode, &columns, &rows)) << m.mode;
    EXPECT_EQ(m.columns, columns);
    EXPECT_EQ(m.rows, rows);
  }
  EXPECT_EQ(2, out->Mode->Mode);
  EXPECT_EQ(EFI_UNSUPPORTED, out->SetCursorPosition(out, 100, 0));
}

TEST_F(ConsoleTest, ScreenWrapsAndScrollsWithAttributes) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = SystemTable()->ConOut;
  ASSERT_EQ(EFI_SUCCESS, out->SetMode(out, 0));  // 80 x 25
  ASSERT_EQ(EFI_SUCCESS, out->SetAttribute(out, EfiTextAttr(EFI_YELLOW, EFI_BLUE)));
  ASSERT_EQ(EFI_SUCCESS, out->SetCursorPosition(out, 78, 23));
  // Columns 78 and 79 take "ab"; 'c' has no room left and goes to column 0 of row 24.
  ASSERT_EQ(EFI_SUCCESS, out->OutputString(out, u"abc"));  // wraps onto the last row
  std::vector<std::u16string> screen = Boot().GetConsole().Screen();
  EXPECT_EQ(u"ab", screen[23].substr(78));
  EXPECT_EQ(u'c', screen[24][0]);
  EXPECT_EQ(EfiTextAttr(EFI_YELLOW, EFI_BLUE), Boot().GetConsole().AttributeAt(0, 24));
  // Row 24 is the last, so the line feed moves all rows up by one and leaves a blank one at the
  // bottom.
  ASSERT_EQ(EFI_SUCCESS, out->OutputString(out, u"\r\n"));  // scrolls
  screen = Boot().GetConsole().Screen();
  EXPECT_EQ(u"ab", screen[22].substr(78));
  EXPECT_EQ(u'c', screen[23][0]);
  EXPECT_EQ(std::u16string(80, u' '), screen[24]);
}

TEST_F(ConsoleTest, ConInPlaysScriptedKeysThenAsksTheKeySource) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = SystemTable()->ConIn;
  Boot().GetConsole().PushText(u"ab");
  int asked = 0;
  Boot().GetConsole().SetKeySource([&](host::Console &console) {
    // Only the first request adds a key. The second leaves the queue empty, which ends the read
    // loop, hence two requests for three keys.
    if (++asked == 1) console.PushKey(SCAN_F10, 0);
  });
  std::vector<EFI_INPUT_KEY> keys;
  EFI_INPUT_KEY key;
  while (in->ReadKeyStroke(in, &key) == EFI_SUCCESS) keys.push_back(key);
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ(u'a', keys[0].UnicodeChar);
  EXPECT_EQ(u'b', keys[1].UnicodeChar);
  EXPECT_EQ(SCAN_F10, keys[2].ScanCode);
  EXPECT_EQ(2, asked);
}

TEST_F(ConsoleTest, WaitingForAKeyThatCanNeverComeFails) {
  UINTN index = 0;
  EFI_EVENT wait = SystemTable()->ConIn->WaitForKey;
  // No key is scripted and no timer is set, so the wait returns an error and records it instead of
  // hanging the test.
  EXPECT_EQ(EFI_NOT_READY, BootServices()->WaitForEvent(1, &wait, &index));
  ASSERT_EQ(1u, Boot().Errors().size());
  EXPECT_NE(std::string::npos, Boot().Errors()[0].find("WaitForEvent"));
  Boot().ClearErrors();
}

}  // namespace
