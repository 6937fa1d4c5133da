// Host emulation of the firmware console: ConOut/StdErr capture what is
// written, ConIn plays keys that a test or setup-sim scripts.
//
//   host::Console &console = host::Boot::Current().GetConsole();
//   console.PushKey(SCAN_NULL, u'\r');       // queue one key
//   console.PushText(u"abc");                // queue one key per character
//   std::u16string seen = console.Output();  // everything written so far
//
// Text modes as on the serial console of the real firmware: mode 0 is 80x25,
// mode 1 (80x50) is not supported, mode 2 is 100x31 and is the one set at
// boot. Screen() replays the output onto the mode's grid. Scripted keys are not discarded by ConIn->Reset: they stand
// for keys typed later.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "uefi/protocol/simple_text.h"

namespace host {

class EventDispatcher;

class Console {
 public:
  explicit Console(EventDispatcher &events);
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;
  ~Console();

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn() { return &in_.protocol; }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut() { return &out_.protocol; }

  void PushKey(UINT16 scanCode, CHAR16 unicodeChar);
  void PushText(const std::u16string &text);
  // Called when the key queue is empty and someone reads or waits for a key;
  // it may push keys (setup-sim reads the terminal here).
  void SetKeySource(std::function<void(Console &)> source) { keySource_ = std::move(source); }

  // The screen as a person would see it: one string per row, as wide as the
  // mode, spaces where nothing was written. Writing past the last column
  // wraps, a line feed on the last row scrolls.
  std::vector<std::u16string> Screen() const { return screen_; }
  // The attribute a character cell was written with.
  UINTN AttributeAt(UINTN column, UINTN row) const;

  const std::u16string &Output() const { return output_; }
  void ClearOutput() { output_.clear(); }
  size_t ClearScreenCount() const { return clears_; }

 private:
  struct InRecord {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL protocol;
    Console *owner;
  };
  struct OutRecord {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;
    Console *owner;
  };
  static Console *From(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *p);
  static Console *From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *p);
  static EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  static VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID *Context);
  static EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode, UINTN *Columns, UINTN *Rows);
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
  void FillKeys();
  void ResetScreen();
  void Put(char16_t ch);
  void NewLine();

  EventDispatcher &events_;
  InRecord in_;
  OutRecord out_;
  SIMPLE_TEXT_OUTPUT_MODE mode_;
  std::deque<EFI_INPUT_KEY> keys_;
  std::function<void(Console &)> keySource_;
  std::u16string output_;
  std::vector<std::u16string> screen_;
  std::vector<std::vector<UINT8>> attributes_;
  size_t clears_ = 0;
};

}  // namespace host
