/*
 * Picks the table of texts that fits a language tag and gives out its texts by number, counted
 * from 1, with the arguments filled in.
 */
#include "sim_texts.h"

namespace setupsim {

Texts Texts::For(std::string_view tag) {
  const TextLanguage *primary = nullptr;
  for (size_t i = 0; i < kTextLanguageCount; ++i) {
    std::string_view known = kTextLanguages[i].Tag;
    if (known == tag) return Texts(&kTextLanguages[i]);
    // Only remembered, not returned, so that an exact match further down the table still wins.
    if (primary == nullptr && tag.size() >= 2 && known.substr(0, 2) == tag.substr(0, 2)) primary = &kTextLanguages[i];
  }
  return Texts(primary != nullptr ? primary : &kTextLanguages[0]);
}

std::u32string Texts::operator()(int id, std::u32string_view first, std::u32string_view second) const {
  if (id < 1 || id > kTextCount) return U"?";
  std::u32string text = language_->Texts[id - 1];
  for (size_t at = 0; (at = text.find(U'%', at)) != std::u32string::npos && at + 1 < text.size();) {
    std::u32string_view with = text[at + 1] == U'1' ? first : text[at + 1] == U'2' ? second : std::u32string_view();
    if (text[at + 1] != U'1' && text[at + 1] != U'2') {
      ++at;
      continue;
    }
    text.replace(at, 2, with);
    // Going on behind the inserted text keeps a "%1" inside an argument from being replaced in its
    // turn.
    at += with.size();
  }
  return text;
}

}  // namespace setupsim
