// The stand-ins' presenters: the dialog and the password dialog the
// platform components show through the session.
#include "setup_session.h"

#include <algorithm>

#include "text.h"

namespace setupsim {

// Plain function for the platform's callback; `context` must be the SetupSession itself, as the
// cast is unchecked.
VOID SetupSession::Present(VOID *context, const platform::ShownDialog *dialog, platform::DialogAnswer *answer) {
  static_cast<SetupSession *>(context)->PresentDialog(*dialog, *answer);
}

// Turns the platform's dialog into an Entry or an Ask and their result into an answer. Esc becomes
// EFI_ABORTED in both cases; otherwise the answer holds either the typed text or the index of the
// button.
void SetupSession::PresentDialog(const platform::ShownDialog &dialog, platform::DialogAnswer &answer) {
  std::u32string title = FromUtf16(dialog.Title);
  std::vector<BoxLine> lines;
  for (UINTN i = 0; i < dialog.LineCount; ++i) {
    lines.push_back(
        BoxLine{FromUtf16(dialog.Lines[i].Text), dialog.Lines[i].Kind == kDialogLineHint ? Style::Hint : Style::Box});
  }
  if (dialog.Type == platform::kShownTextInput) {
    // Only characters that fit one CHAR16 are taken, so MaxChars code points are also at most
    // MaxChars units after ToUtf16. U+1F600, for one, would need two.
    std::optional<std::u32string> text = Entry(title, lines, dialog.MaxChars, [](char32_t c) { return c <= 0xFFFF; });
    if (!text) {
      answer = platform::DialogAnswer{EFI_ABORTED, 0, nullptr};
      return;
    }
    // The answer points into this member, not into a local, so the text outlives the call. The
    // next text dialog replaces it, and the pointer is then no longer good.
    typed_ = ToUtf16(*text);
    answer = platform::DialogAnswer{EFI_SUCCESS, 0, typed_.c_str()};
    return;
  }
  std::vector<std::u32string> buttons;
  for (UINTN i = 0; i < dialog.ButtonCount; ++i) buttons.push_back(FromUtf16(dialog.Buttons[i].Text));
  // With no button at all, Ask would end at any key and report all but Enter as aborted. One OK
  // button makes it wait for a real answer.
  if (buttons.empty()) buttons.push_back(T()(kTextOk));
  int chosen = Ask(title, lines, buttons, dialog.DefaultButton);
  answer = chosen < 0 ? platform::DialogAnswer{EFI_ABORTED, 0, nullptr}
                      : platform::DialogAnswer{EFI_SUCCESS, static_cast<UINTN>(chosen), nullptr};
}

// Draws nothing itself: it stores the dialog and the number of masked characters, which
// DrawPasswordBox reads while ReadPasswordKey has its overlay up. It therefore has to run before
// the key is asked for.
VOID SetupSession::DrawPassword(VOID *context, const platform::ShownPasswordDialog *dialog, UINTN masked) {
  SetupSession *session = static_cast<SetupSession *>(context);
  session->passwordShown_ = *dialog;
  session->passwordMasked_ = masked;
}

// Blocks until there is a key the platform can take, then returns just that one. Arrows, Tab and
// the like are skipped and the wait goes on.
BOOLEAN SetupSession::ReadPasswordKey(VOID *context, CHAR16 *key) {
  SetupSession *session = static_cast<SetupSession *>(context);
  // The box shows while the stand-in waits for a key; when it has its
  // answer it asks for no more keys, and the box is gone.
  Overlay overlay(*session, [session](Screen &screen) { session->DrawPasswordBox(screen); });
  for (;;) {
    Key typed = session->WaitKey();
    switch (typed.Code) {
      case KeyCode::Enter: *key = platform::kKeyEnter; return TRUE;
      case KeyCode::Esc: *key = platform::kKeyEscape; return TRUE;
      case KeyCode::Backspace: *key = platform::kKeyBackspace; return TRUE;
      case KeyCode::Char:
        // A character above 0xFFFF is ignored, since the cast would turn it into another one:
        // U+1F600 would arrive as 0xF600.
        if (typed.Ch <= 0xFFFF) {
          *key = static_cast<CHAR16>(typed.Ch);
          return TRUE;
        }
        break;
      default: break;
    }
  }
}

// Draws the dialog last stored by DrawPassword, or nothing before the first one. An entry dialog
// gets a masked field in its last row, other types a row of buttons if they have some.
void SetupSession::DrawPasswordBox(Screen &screen) const {
  if (!passwordShown_) return;
  const platform::ShownPasswordDialog &dialog = *passwordShown_;
  bool entry = dialog.Type == platform::kShownPasswordEntry;
  size_t maxWidth = static_cast<size_t>(std::max(10, screen.Columns() - 10));
  std::vector<std::u32string> lines;
  for (UINTN i = 0; i < dialog.LineCount && i < platform::kPasswordShownLinesMax; ++i) {
    for (std::u32string &part : Wrap(FromUtf16(dialog.Lines[i]), maxWidth)) lines.push_back(std::move(part));
  }
  std::u32string buttons;
  // The first button is always the bracketed one, as the key loop keeps no selection to move; at
  // most two are shown, as "[ A ]   B".
  for (UINTN i = 0; i < dialog.ButtonCount && i < 2; ++i) {
    buttons += (i == 0 ? U"[ " : U"   ") + FromUtf16(dialog.Buttons[i]) + (i == 0 ? U" ]" : U"");
  }
  // Room for the longest password and the cursor mark: MaxLength 20 gives 21 columns. A MaxLength
  // of 0 still gives a field of 2.
  size_t fieldWidth = entry ? std::min<size_t>(maxWidth, std::max<size_t>(dialog.MaxLength, 1) + 1) : 0;
  size_t width = std::max(fieldWidth, ColumnsOf(buttons));
  for (const std::u32string &line : lines) width = std::max(width, ColumnsOf(line));
  // Without a field or buttons the box ends with its text, and the blank row and last row are not
  // added.
  bool lastRow = entry || !buttons.empty();
  BoxArea area = DrawBox(screen, FromUtf16(dialog.Title), static_cast<int>(width),
                         static_cast<int>(lines.size()) + (lastRow ? 2 : 0));
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < area.Rows; ++i) {
    screen.Put(area.Top + static_cast<int>(i), area.Left, lines[i], Style::Box, area.Columns);
  }
  if (!lastRow) return;
  int row = area.Top + area.Rows - 1;
  if (entry) {
    int field = std::min(area.Columns, static_cast<int>(fieldWidth));
    screen.Fill(row, area.Left, field, Style::Field);
    // Only the count of characters is known here, not the password. Stars stop one column short of
    // the field's end to leave room for the cursor mark.
    size_t stars = std::min<size_t>(passwordMasked_, static_cast<size_t>(std::max(0, field - 1)));
    screen.Put(row, area.Left, std::u32string(stars, U'*') + U"_", Style::Field, field);
  } else {
    int left = area.Left + std::max(0, (area.Columns - static_cast<int>(ColumnsOf(buttons))) / 2);
    screen.Put(row, left, buttons, Style::Box, area.Columns);
  }
}

}  // namespace setupsim
