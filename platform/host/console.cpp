/*
 * Implements the firmware's text input and output protocols on in-memory state. The static
 * protocol functions find their Console through From, or through the event context, and then work
 * on its members. Output goes two ways: OutputString appends the raw text to output_ and feeds it
 * to Put, which draws it on the screen_ and attributes_ grids at the cursor held in mode_. Input
 * comes from the keys_ queue, which FillKeys refills from the key source for both ReadKeyStroke
 * and the wait event.
 */
#include "platform/host/console.h"

#include <cstddef>

#include "platform/host/event_dispatcher.h"

namespace host {
namespace {

struct TextMode {
  UINTN columns, rows;
};
// A width of 0 marks a mode number that exists but is refused. It still counts, so the mode count
// reported to callers is 3.
constexpr TextMode kModes[] = {{80, 25}, {0, 0}, {100, 31}};
constexpr INT32 kBootMode = 2;

}  // namespace

Console::Console(EventDispatcher &events) : events_(events) {
  in_.owner = this;
  in_.protocol.Reset = &InReset;
  in_.protocol.ReadKeyStroke = &ReadKeyStroke;
  events_.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, &WaitForKeyNotify, this, nullptr, &in_.protocol.WaitForKey);
  out_.owner = this;
  out_.protocol.Reset = &OutReset;
  out_.protocol.OutputString = &OutputString;
  out_.protocol.TestString = &TestString;
  out_.protocol.QueryMode = &QueryMode;
  out_.protocol.SetMode = &SetMode;
  out_.protocol.SetAttribute = &SetAttribute;
  out_.protocol.ClearScreen = &ClearScreen;
  out_.protocol.SetCursorPosition = &SetCursorPosition;
  out_.protocol.EnableCursor = &EnableCursor;
  mode_ = SIMPLE_TEXT_OUTPUT_MODE{
      static_cast<INT32>(std::size(kModes)), kBootMode, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK), 0, 0, TRUE};
  out_.protocol.Mode = &mode_;
  // Needs mode_ filled in, as the grid size and fill attribute come from it. Calling it directly
  // keeps this first blanking out of ClearScreenCount.
  ResetScreen();
}

void Console::ResetScreen() {
  const TextMode &m = kModes[mode_.Mode];
  screen_.assign(m.rows, std::u16string(m.columns, u' '));
  attributes_.assign(m.rows, std::vector<UINT8>(m.columns, static_cast<UINT8>(mode_.Attribute)));
  mode_.CursorColumn = 0;
  mode_.CursorRow = 0;
}

UINTN Console::AttributeAt(UINTN column, UINTN row) const {
  if (row >= attributes_.size() || column >= attributes_[row].size()) return 0;
  return attributes_[row][column];
}

// Moves down without touching the column, so a bare line feed continues below the current column.
// In mode 2 row 29 becomes 30, while on row 30 (30 + 1 is not below 31) the grid scrolls and the
// cursor stays on 30.
void Console::NewLine() {
  if (static_cast<size_t>(mode_.CursorRow) + 1 < screen_.size()) {
    ++mode_.CursorRow;
    return;
  }
  // Scroll up one row.
  screen_.erase(screen_.begin());
  screen_.push_back(std::u16string(kModes[mode_.Mode].columns, u' '));
  attributes_.erase(attributes_.begin());
  attributes_.push_back(std::vector<UINT8>(kModes[mode_.Mode].columns, static_cast<UINT8>(mode_.Attribute)));
}

void Console::Put(char16_t ch) {
  const TextMode &m = kModes[mode_.Mode];
  if (ch == u'\r') {
    mode_.CursorColumn = 0;
  } else if (ch == u'\n') {
    NewLine();
  } else if (ch == u'\b') {
    // Backspace only moves the cursor; the character stays until it is overwritten.
    if (mode_.CursorColumn > 0) --mode_.CursorColumn;
  } else {
    screen_[mode_.CursorRow][mode_.CursorColumn] = ch;
    attributes_[mode_.CursorRow][mode_.CursorColumn] = static_cast<UINT8>(mode_.Attribute);
    // Wraps as soon as the last column is filled, which keeps the column a valid index for the
    // next Put. In mode 2, 100 characters from column 0 followed by "\r\n" therefore leave a blank
    // row.
    if (static_cast<UINTN>(++mode_.CursorColumn) >= m.columns) {
      mode_.CursorColumn = 0;
      NewLine();
    }
  }
}

Console::~Console() = default;

// The cast works only while protocol is the first member of InRecord and OutRecord, and only for
// pointers that came from ConIn or ConOut.
Console *Console::From(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *p) {
  return p == nullptr ? nullptr : reinterpret_cast<InRecord *>(p)->owner;
}
Console *Console::From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *p) {
  return p == nullptr ? nullptr : reinterpret_cast<OutRecord *>(p)->owner;
}

void Console::PushKey(UINT16 scanCode, CHAR16 unicodeChar) { keys_.push_back(EFI_INPUT_KEY{scanCode, unicodeChar}); }

void Console::PushText(const std::u16string &text) {
  for (char16_t c : text) PushKey(SCAN_NULL, c);
}

void Console::FillKeys() {
  if (keys_.empty() && keySource_) keySource_(*this);
}

EFI_STATUS EFIAPI Console::InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN Extended) {
  return From(This) == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  Console *c = From(This);
  if (c == nullptr || Key == nullptr) return EFI_INVALID_PARAMETER;
  c->FillKeys();
  if (c->keys_.empty()) return EFI_NOT_READY;
  *Key = c->keys_.front();
  c->keys_.pop_front();
  return EFI_SUCCESS;
}

VOID EFIAPI Console::WaitForKeyNotify(EFI_EVENT Event, VOID *Context) {
  auto *c = static_cast<Console *>(Context);
  c->FillKeys();
  // Signals without taking the key, which stays queued for ReadKeyStroke.
  if (!c->keys_.empty()) c->events_.Signal(Event);
}

EFI_STATUS EFIAPI Console::OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  // The attribute has to be set before the clear, because ResetScreen fills the cells with the
  // current one.
  SetAttribute(This, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  return ClearScreen(This);
}

EFI_STATUS EFIAPI Console::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  Console *c = From(This);
  if (c == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
  std::u16string text(String);
  c->output_ += text;
  for (char16_t ch : text) c->Put(ch);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  return From(This) == nullptr || String == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode, UINTN *Columns, UINTN *Rows) {
  if (From(This) == nullptr || Columns == nullptr || Rows == nullptr) return EFI_INVALID_PARAMETER;
  if (Mode >= std::size(kModes) || kModes[Mode].columns == 0) return EFI_UNSUPPORTED;
  *Columns = kModes[Mode].columns;
  *Rows = kModes[Mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  if (Mode >= std::size(kModes) || kModes[Mode].columns == 0) return EFI_UNSUPPORTED;
  // The mode must change first: ClearScreen sizes the new grid from it. It also homes the cursor,
  // whose old position may lie outside a smaller mode.
  c->mode_.Mode = static_cast<INT32>(Mode);
  return ClearScreen(This);
}

EFI_STATUS EFIAPI Console::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  if (Attribute > 0x7F) return EFI_UNSUPPORTED;
  c->mode_.Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  ++c->clears_;
  c->ResetScreen();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  const TextMode &m = kModes[c->mode_.Mode];
  // These bounds keep Put's indexing inside the grid: mode 2 takes column 99 and refuses 100.
  if (Column >= m.columns || Row >= m.rows) return EFI_UNSUPPORTED;
  c->mode_.CursorColumn = static_cast<INT32>(Column);
  c->mode_.CursorRow = static_cast<INT32>(Row);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Console::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  Console *c = From(This);
  if (c == nullptr) return EFI_INVALID_PARAMETER;
  c->mode_.CursorVisible = Visible;
  return EFI_SUCCESS;
}

}  // namespace host
