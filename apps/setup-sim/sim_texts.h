// setup-sim's own texts (its title, key legend, questions, hints and
// messages) in the fourteen languages of the Setup texts, compiled from
// apps/setup-sim/texts/ by tools/strings/texts_table.py. They follow
// PlatformLang as the browser's texts do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sim_text_ids.h"

namespace setupsim {

struct TextLanguage {
  const char *Tag;
  const char32_t *Texts[kTextCount];
};
extern const TextLanguage kTextLanguages[];
extern const size_t kTextLanguageCount;

class Texts {
 public:
  // The texts of the language that best matches `tag`: the same tag, else
  // the same primary language ("ja-JP" -> ja-JA), else English.
  static Texts For(std::string_view tag);

  const char *Tag() const { return language_->Tag; }
  // The text of an id; %1 and %2 are replaced by the arguments.
  std::u32string operator()(int id, std::u32string_view first = {}, std::u32string_view second = {}) const;

 private:
  explicit Texts(const TextLanguage *language) : language_(language) {}
  const TextLanguage *language_;
};

}  // namespace setupsim
