// The text entry dialog: the lines it composes, the limit it sets and what it
// copies back into the field.
#include "driver/machine_data/text_entry_dialog.h"

#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "platform/components/dialog/console_presenter.h"
#include "tests/driver/machine_data/machine_data_fixture.h"
#include "uefi/global_variable.h"

namespace {

constexpr char16_t kPrefix[] = u"Current Setting: ";
constexpr char16_t kHint[] = u"Press the space key followed by the enter key to clear current setting";

class TextEntry : public MachineDataTest {
 protected:
  // A field of MaxLen characters holding Value (zero-padded).
  std::vector<CHAR16> Field(const std::u16string &value, size_t maxLen) {
    // The zeros behind the text matter: the tests compare whole vectors, so old characters left
    // after a shorter new text show up. A value of maxLen characters or more leaves no NUL.
    std::vector<CHAR16> field(maxLen, 0);
    for (size_t i = 0; i < value.size() && i < maxLen; ++i) field[i] = value[i];
    return field;
  }
  // The test for zero keeps the unsigned ShownCount() - 1 from wrapping when no dialog was shown.
  const platform::ShownDialog *Last() { return ShownCount() == 0 ? nullptr : Shown(ShownCount() - 1); }
};

TEST_F(TextEntry, ShowsTitleCurrentValueAndHintWithTheLimit) {
  struct Case {
    BOOLEAN allowClear;
    std::u16string lastLine;
    UINT8 lastKind;
  };
  // Without allowClear the last line is still there, but empty and of the normal kind, so the line
  // count is 5 both times.
  for (const Case &c : {Case{TRUE, kHint, kDialogLineHint}, Case{FALSE, u"", kDialogLineNormal}}) {
    std::vector<CHAR16> field = Field(u"ABC", 33);
    Dismiss();
    EXPECT_EQ(EFI_ABORTED, TextEntryDialog(field.data(), 33, u"Serial Number", c.allowClear));
    const platform::ShownDialog *shown = Last();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Type, platform::kShownTextInput);
    EXPECT_EQ(std::u16string(shown->Title), u"");
    // A field of 33 characters takes 32 typed ones and the NUL.
    EXPECT_EQ(shown->MaxChars, 32u);
    ASSERT_EQ(shown->LineCount, 5u);
    EXPECT_EQ(LineText(shown, 0), u"Serial Number");
    EXPECT_EQ(LineText(shown, 1), u"");
    EXPECT_EQ(LineText(shown, 2), std::u16string(kPrefix) + u"ABC");
    EXPECT_EQ(LineText(shown, 3), u"");
    EXPECT_EQ(LineText(shown, 4), c.lastLine);
    for (UINTN i = 0; i < 4; ++i) EXPECT_EQ(shown->Lines[i].Kind, kDialogLineNormal);
    EXPECT_EQ(shown->Lines[4].Kind, c.lastKind);
    EXPECT_EQ(field, Field(u"ABC", 33)) << "a dismissed entry leaves the field";
  }
}

TEST_F(TextEntry, LongValuesWrapIntoIndentedPieces) {
  struct Case {
    UINT16 maxLen;
    size_t valueLength;
    std::vector<size_t> pieces;  // lengths of the continuation lines; none: the value stands on line 3
  };
  // The prefix has 17 characters: with 73 more the line is 90 long and stays whole, with 74 it
  // would be 91 and the value moves to lines of its own. A length that doesn't divide evenly gives
  // its remainder to the first piece: 181 = 61 + 60 + 60.
  const Case cases[] = {
      {250, 249, {83, 83, 83}}, {81, 80, {80}}, {81, 73, {}}, {81, 74, {74}}, {250, 181, {61, 60, 60}},
  };
  for (const Case &c : cases) {
    std::u16string value;
    // The running alphabet makes a piece cut a few characters off differ from the expected text; a
    // single repeated letter would hide that.
    for (size_t i = 0; i < c.valueLength; ++i) value += static_cast<char16_t>(u'a' + i % 26);
    std::vector<CHAR16> field = Field(value, c.maxLen);
    Dismiss();
    TextEntryDialog(field.data(), c.maxLen, u"Feature Byte", TRUE);
    const platform::ShownDialog *shown = Last();
    ASSERT_NE(shown, nullptr);
    SCOPED_TRACE(testing::Message() << c.maxLen << "/" << c.valueLength);
    // Title, blank, prefix, blank and hint make 5 lines, and each piece adds one: 249 characters
    // in three pieces give 8.
    ASSERT_EQ(shown->LineCount, 5u + c.pieces.size());
    if (c.pieces.empty()) {
      EXPECT_EQ(LineText(shown, 2), kPrefix + value);
      continue;
    }
    // A wrapped value leaves the prefix alone on its line, trailing space included.
    EXPECT_EQ(LineText(shown, 2), kPrefix);
    size_t start = 0;
    for (size_t j = 0; j < c.pieces.size(); ++j) {
      EXPECT_EQ(LineText(shown, 3 + j), u"    " + value.substr(start, c.pieces[j]));
      EXPECT_EQ(shown->Lines[3 + j].Kind, kDialogLineNormal);
      // Pieces follow each other without gap or overlap; for 181 characters they start at 0, 61
      // and 121.
      start += c.pieces[j];
    }
    EXPECT_EQ(LineText(shown, 3 + c.pieces.size()), u"");
    EXPECT_EQ(LineText(shown, 4 + c.pieces.size()), kHint);
  }
}

TEST_F(TextEntry, LongTranslatedPrefixKeepsTheWholeValue) {
  // "Aktuelle Einstellung:" is longer than the 20 characters of room the
  // English prefix leaves beyond a full field.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE, kBsRt, {'d', 'e', '-', 'D', 'E', 0}));
  std::u16string value(80, u'K');
  std::vector<CHAR16> field = Field(value, 81);
  Dismiss();
  TextEntryDialog(field.data(), 81, u"Ownership Tag", TRUE);
  ASSERT_NE(Last(), nullptr);
  ASSERT_EQ(Last()->LineCount, 6u);
  EXPECT_EQ(LineText(Last(), 2), u"Aktuelle Einstellung: ");
  EXPECT_EQ(LineText(Last(), 3), u"    " + value);
}

TEST_F(TextEntry, ConsoleDrawsThePopupAndTypesWithinTheLimit) {
  ASSERT_EQ(EFI_SUCCESS, platform::UseConsolePresenter(dialog_, SystemTable()));
  host::Console &console = Boot().GetConsole();
  console.PushText(u"SN-12345");
  for (CHAR16 control : {CHAR16(CHAR_TAB), CHAR16(0x7F), CHAR16(0x85)})
    console.PushKey(SCAN_NULL, control);  // not typed
  console.PushKey(SCAN_NULL, CHAR_BACKSPACE);
  console.PushText(u"56789X");  // one character more than the limit of 12
  console.PushKey(SCAN_NULL, CHAR_CARRIAGE_RETURN);
  std::vector<CHAR16> field = Field(u"RWS2407Q01", 13);
  ASSERT_EQ(EFI_SUCCESS, TextEntryDialog(field.data(), 13, u"Serial Number", TRUE));
  EXPECT_EQ(field, Field(u"SN-123456789", 13));

  std::vector<std::u16string> screen = console.Screen();
  auto rowWith = [&](const std::u16string &text) {
    for (size_t row = 0; row < screen.size(); ++row) {
      if (screen[row].find(text) != std::u16string::npos) return row;
    }
    return screen.size();
  };
  size_t title = rowWith(u"Serial Number");
  size_t current = rowWith(u"Current Setting: RWS2407Q01");
  size_t hint = rowWith(kHint);
  size_t typed = rowWith(u"SN-123456789");
  ASSERT_LT(typed, screen.size());
  EXPECT_EQ(current, title + 2);
  EXPECT_EQ(hint, current + 2);
  EXPECT_GT(typed, hint) << "the input field follows the lines";
  size_t column = screen[hint].find(kHint);
  EXPECT_EQ(console.AttributeAt(column, hint), 0x1Eu) << "the hint has a colour of its own";
  EXPECT_NE(console.AttributeAt(column, current), 0x1Eu);
  if (getenv("SHOW_POPUP") != nullptr) {
    for (const std::u16string &row : screen) {
      std::string line;
      for (char16_t c : row) {
        if (c < 0x80) {
          line += static_cast<char>(c);
        } else {  // box drawing: U+2500 and up
          line += c == 0x2500   ? "\xE2\x94\x80"
                  : c == 0x2502 ? "\xE2\x94\x82"
                  : c == 0x250C ? "\xE2\x94\x8C"
                  : c == 0x2510 ? "\xE2\x94\x90"
                  : c == 0x2514 ? "\xE2\x94\x94"
                  : c == 0x2518 ? "\xE2\x94\x98"
                                : "?";
        }
      }
      printf("%s\n", line.c_str());
    }
  }
}

TEST_F(TextEntry, CurrentValueShownWithinTheField) {
  struct Case {
    std::vector<CHAR16> field;
    std::u16string line;
  };
  // 19 characters in all: the As fill the 15 of the field and the Bs lie behind it. The dialog
  // must show 14 As, since the last place belongs to the NUL, and must not read on into the Bs.
  std::vector<CHAR16> unterminated(15 + 4, u'B');  // 15-character field, no NUL, more text behind it
  for (size_t i = 0; i < 15; ++i) unterminated[i] = u'A';
  const Case cases[] = {
      {Field(u"   ", 15), kPrefix},  // blanks only: the bare prefix
      {Field(u"", 15), kPrefix},
      {Field(u" lead", 15), std::u16string(kPrefix) + u" lead"},
      {unterminated, std::u16string(kPrefix) + std::u16string(14, u'A')},
  };
  for (const Case &c : cases) {
    std::vector<CHAR16> field = c.field;
    Dismiss();
    TextEntryDialog(field.data(), 15, u"System Board CT Number", TRUE);
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(LineText(Last(), 2), c.line);
    // The comparison takes in the characters behind the field too, so a stray NUL written there
    // would be noticed.
    EXPECT_EQ(field, c.field);
  }
}

TEST_F(TextEntry, ConfirmedEntryReplacesTheWholeField) {
  struct Case {
    const char16_t *typed;  // null: Esc
    EFI_STATUS status;
    std::vector<CHAR16> field;
  };
  // With a field of 8 the limit is 7, so "0123456789" ends as "0123456". "XYZ" over "ABCDEF" must
  // also wipe the old D, E and F. Two blanks are kept as text, while one blank empties the field.
  const Case cases[] = {
      {u"XYZ", EFI_SUCCESS, Field(u"XYZ", 8)},
      {u" ", EFI_SUCCESS, Field(u"", 8)},  // a single blank clears
      {u"  ", EFI_SUCCESS, Field(u"  ", 8)},
      {u"", EFI_SUCCESS, Field(u"ABCDEF", 8)},  // nothing typed: unchanged
      {u"0123456789", EFI_SUCCESS, Field(u"0123456", 8)},
      {nullptr, EFI_ABORTED, Field(u"ABCDEF", 8)},
  };
  for (const Case &c : cases) {
    // The expected results are the same for both values: allowClear changes the hint, not what a
    // single blank does.
    for (BOOLEAN allowClear : {TRUE, FALSE}) {
      std::vector<CHAR16> field = Field(u"ABCDEF", 8);
      if (c.typed != nullptr) {
        Type(c.typed);
      } else {
        Dismiss();
      }
      EXPECT_EQ(c.status, TextEntryDialog(field.data(), 8, u"Title", allowClear));
      EXPECT_EQ(field, c.field) << (c.typed != nullptr ? "typed" : "Esc") << " case " << (&c - cases);
    }
  }
}

// A dialog that hands back more characters than it was allowed.
EFI_STATUS EFIAPI OverlongInput(const CHAR16 *, UINT64, DialogLine **, VOID *, UINT16, UINT16 *Count, CHAR16 **Text) {
  // The text is handed back in a pool buffer of 22 bytes, NUL included, while Count gives the 10
  // characters without it.
  static constexpr char16_t kText[] = u"0123456789";
  *Text = static_cast<CHAR16 *>(PoolAllocCopy(sizeof(kText), kText));
  *Count = 10;
  return EFI_SUCCESS;
}

TEST_F(TextEntry, CountBeyondTheLimitCopiesOnlyWhatFits) {
  SetupDialogProtocol *protocol = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, reinterpret_cast<VOID **>(&protocol)));
  protocol->ReadTextInput = OverlongInput;
  std::vector<CHAR16> field = Field(u"AB", 5);
  field.push_back(u'Z');  // the next field
  EXPECT_EQ(EFI_SUCCESS, TextEntryDialog(field.data(), 5, u"Title", TRUE));
  std::vector<CHAR16> expected = Field(u"0123", 5);
  expected.push_back(u'Z');
  EXPECT_EQ(field, expected);
}

TEST_F(TextEntry, RefusalsShowNothingAndKeepTheField) {
  std::vector<CHAR16> field = Field(u"ABC", 8);
  Type(u"XYZ");
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, TextEntryDialog(field.data(), 8, nullptr, TRUE));
  EXPECT_EQ(EFI_INVALID_PARAMETER, TextEntryDialog(field.data(), 0, u"Title", TRUE));
  EXPECT_EQ(EFI_INVALID_PARAMETER, TextEntryDialog(nullptr, 8, u"Title", TRUE));
  EXPECT_EQ(ShownCount(), 0u);

  SetupDialogProtocol *protocol = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, reinterpret_cast<VOID **>(&protocol)));
  EFI_HANDLE handle = nullptr;
  UINTN size = sizeof(handle);
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandle(ByProtocol, &kSetupDialogProtocolGuid, nullptr, &size, &handle));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, &kSetupDialogProtocolGuid, protocol));
  gServices.SetupDialog = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, TextEntryDialog(field.data(), 8, u"Title", TRUE));
  EXPECT_EQ(ShownCount(), 0u);
  EXPECT_EQ(field, Field(u"ABC", 8));
  BootServices()->InstallProtocolInterface(&handle, &kSetupDialogProtocolGuid, EFI_NATIVE_INTERFACE, protocol);
}

TEST_F(TextEntry, FailedAllocationsLeaveTheFieldAndNothingAllocated) {
  bool outOfResources = false;
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    platform::ClearShownDialogs(dialog_);
    Type(u"NEW");
    std::vector<CHAR16> field = Field(u"ABC", 81);
    // Counted after the answer is queued, so a difference after the call comes from the call
    // itself.
    size_t live = Pool().LiveBlocks();
    EFI_STATUS status = TextEntryDialog(field.data(), 81, u"Asset Tracking Number", TRUE);
    EXPECT_EQ(Pool().LiveBlocks(), live) << nth;
    // A run may still succeed, and then the whole new value must be in the field; a failed run
    // must leave the old one. A half-written field passes neither way.
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(field, Field(u"NEW", 81)) << nth;
      return;
    }
    EXPECT_TRUE(status == EFI_OUT_OF_RESOURCES || status == EFI_NOT_FOUND) << nth << " " << status;
    // Gathered over all runs, because single runs may report EFI_NOT_FOUND instead; at least one
    // must name the real cause.
    outOfResources |= status == EFI_OUT_OF_RESOURCES;
    EXPECT_EQ(field, Field(u"ABC", 81)) << nth;
  });
  EXPECT_GT(hits, 0u);
  EXPECT_TRUE(outOfResources);
}

}  // namespace
