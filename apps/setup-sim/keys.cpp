/*
 * Turns a key script into a list of keys, and a key into the scan code and character pair of UEFI
 * console input. One name table serves both ParseKeyScript, which looks words up in it, and
 * KeyNames, which lists it for the help text and the parser's error message, so what is accepted
 * and what is listed stay in step. ToInputKey doesn't use that table: it maps key codes in a
 * switch of its own.
 */
#include "keys.h"

#include <cctype>

#include "text.h"

namespace setupsim {
namespace {

struct NamedKey {
  const char *Name;
  Key Value;
};

// KeyNames lists the rows in this order. Space yields a Char key, the same key as a typed blank.
const NamedKey kNamedKeys[] = {
    // clang-format off
    {"Up", Key::Of(KeyCode::Up)},         {"Down", Key::Of(KeyCode::Down)},
    {"Left", Key::Of(KeyCode::Left)},     {"Right", Key::Of(KeyCode::Right)},
    {"PgUp", Key::Of(KeyCode::PgUp)},     {"PgDn", Key::Of(KeyCode::PgDn)},
    {"Home", Key::Of(KeyCode::Home)},     {"End", Key::Of(KeyCode::End)},
    {"Enter", Key::Of(KeyCode::Enter)},   {"Esc", Key::Of(KeyCode::Esc)},
    {"Space", Key::Char(U' ')},           {"Tab", Key::Of(KeyCode::Tab)},
    {"Backspace", Key::Of(KeyCode::Backspace)},
    {"F1", Key::Of(KeyCode::F1)},         {"F2", Key::Of(KeyCode::F2)},
    {"F3", Key::Of(KeyCode::F3)},         {"F4", Key::Of(KeyCode::F4)},
    {"F5", Key::Of(KeyCode::F5)},         {"F6", Key::Of(KeyCode::F6)},
    {"F7", Key::Of(KeyCode::F7)},         {"F8", Key::Of(KeyCode::F8)},
    {"F9", Key::Of(KeyCode::F9)},         {"F10", Key::Of(KeyCode::F10)},
    {"F11", Key::Of(KeyCode::F11)},       {"F12", Key::Of(KeyCode::F12)},
    // clang-format on
};

// Both strings must end at the same index, so a prefix is no match: "F1" against "F12" stops at i
// = 2 with '2' left in b. The casts keep bytes above 0x7F from reaching tolower as negative
// values.
bool SameName(std::string_view a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == 0;
}

}  // namespace

bool ParseKeyScript(std::string_view script, std::vector<Key> &keys, std::string &error) {
  // After a failure the keys before the wrong word are still in the list, so go by the result. A
  // blank script succeeds with no keys.
  keys.clear();
  size_t i = 0;
  while (i < script.size()) {
    if (std::isspace(static_cast<unsigned char>(script[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
    std::string_view word = script.substr(i, end - i);
    i = end;
    // Only the prefix ignores case; the characters after it are kept as typed.
    if (word.size() >= 5 && SameName(word.substr(0, 5), "text:")) {
      std::u32string typed = FromUtf8(word.substr(5));
      if (typed.empty()) {
        error = "key script: \"text:\" needs the characters to type (for a blank use Space)";
        return false;
      }
      for (char32_t c : typed) keys.push_back(Key::Char(c));
      continue;
    }
    bool found = false;
    for (const NamedKey &named : kNamedKeys) {
      if (SameName(word, named.Name)) {
        keys.push_back(named.Value);
        found = true;
        break;
      }
    }
    if (!found) {
      error = "key script: unknown key name \"" + std::string(word) + "\" (known: " + KeyNames() + ")";
      return false;
    }
  }
  return true;
}

std::string KeyNames() {
  std::string names;
  for (const NamedKey &named : kNamedKeys) {
    if (!names.empty()) names += ' ';
    names += named.Name;
  }
  return names + " text:CHARS";
}

EFI_INPUT_KEY ToInputKey(const Key &key) {
  switch (key.Code) {
    // CHAR16 has 16 bits: U+1F600 becomes U+FFFD, the replacement character, instead of being cut
    // to 0xF600.
    case KeyCode::Char: return {SCAN_NULL, static_cast<CHAR16>(key.Ch <= 0xFFFF ? key.Ch : 0xFFFD)};
    case KeyCode::Up: return {SCAN_UP, 0};
    case KeyCode::Down: return {SCAN_DOWN, 0};
    case KeyCode::Left: return {SCAN_LEFT, 0};
    case KeyCode::Right: return {SCAN_RIGHT, 0};
    case KeyCode::PgUp: return {SCAN_PAGE_UP, 0};
    case KeyCode::PgDn: return {SCAN_PAGE_DOWN, 0};
    case KeyCode::Home: return {SCAN_HOME, 0};
    case KeyCode::End: return {SCAN_END, 0};
    case KeyCode::Enter: return {SCAN_NULL, CHAR_CARRIAGE_RETURN};
    case KeyCode::Esc: return {SCAN_ESC, 0};
    case KeyCode::Tab: return {SCAN_NULL, CHAR_TAB};
    case KeyCode::Backspace: return {SCAN_NULL, CHAR_BACKSPACE};
    case KeyCode::F1: return {SCAN_F1, 0};
    case KeyCode::F2: return {SCAN_F2, 0};
    case KeyCode::F3: return {SCAN_F3, 0};
    case KeyCode::F4: return {SCAN_F4, 0};
    case KeyCode::F5: return {SCAN_F5, 0};
    case KeyCode::F6: return {SCAN_F6, 0};
    case KeyCode::F7: return {SCAN_F7, 0};
    case KeyCode::F8: return {SCAN_F8, 0};
    case KeyCode::F9: return {SCAN_F9, 0};
    case KeyCode::F10: return {SCAN_F10, 0};
    case KeyCode::F11: return {SCAN_F11, 0};
    case KeyCode::F12: return {SCAN_F12, 0};
    // Key codes that stand for events, such as Resize, give a key with both fields zero.
    default: return {SCAN_NULL, 0};
  }
}

}  // namespace setupsim
