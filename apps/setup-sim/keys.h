// Keys as setup-sim reads them from the terminal or from a key script.
//
// A key script is a blank-separated list of key names:
//   Up Down Left Right PgUp PgDn Home End Enter Esc Space Tab Backspace
//   F1 ... F12, and text:abc for the characters a, b, c typed one by one.
// Names are matched without regard to case; anything else is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/protocol/simple_text.h"

namespace setupsim {

enum class KeyCode {
  None,
  Char,  // a typed character (Space is the character U' ')
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Enter,
  Esc,
  Tab,
  Backspace,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Resize,      // the terminal changed size: draw again
  Interrupt,   // Ctrl-C or a termination signal
  InputEnded,  // the terminal went away (end of input, a read error, a hangup)
};

struct Key {
  KeyCode Code = KeyCode::None;
  char32_t Ch = 0;  // for KeyCode::Char

  static Key Of(KeyCode code) { return Key{code, 0}; }
  static Key Char(char32_t ch) { return Key{KeyCode::Char, ch}; }
  bool Is(KeyCode code) const { return Code == code; }
};

// Parses a key script into keys. On a wrong name returns false and sets
// `error` to a message naming it.
bool ParseKeyScript(std::string_view script, std::vector<Key> &keys, std::string &error);

// The key names a script accepts, for help texts.
std::string KeyNames();

// The key as ConIn reports it (scan code and character).
EFI_INPUT_KEY ToInputKey(const Key &key);

}  // namespace setupsim
