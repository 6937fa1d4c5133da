/*
 * Checks how Wrap breaks text into lines of a given width, counted in screen columns, of which a
 * Japanese or Chinese character takes two. Each table row goes through WrapUtf8, which converts to
 * UTF-32, wraps and converts back, so that rows and failure messages stay readable as UTF-8.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setupsim {
namespace {

struct WrapCase {
  const char *Name;
  const char *Text;  // UTF-8
  size_t Width;
  std::vector<const char *> Lines;
};

std::vector<std::string> WrapUtf8(const char *text, size_t width) {
  std::vector<std::string> out;
  for (const std::u32string &line : Wrap(FromUtf8(text), width)) out.push_back(ToUtf8(line));
  return out;
}

TEST(Wrap, BreaksWhereTheLanguageAllows) {
  // Width 18 holds "Permanent Disable" (17) but not the " :" after it, so "Disable" moves down
  // with its colon. In "セキュア" at width 4, "セキ" would fit, but then "ュ" would start a line, so "セ"
  // stands alone. A rule is cut, not wrapped: 4 of the 12 dashes after "SERVICE " remain.
  const WrapCase cases[] = {
      {"blanks", "Fast Boot option", 9, {"Fast Boot", "option"}},
      {"a colon stays with its word", "Permanent Disable : Nein", 18, {"Permanent", "Disable : Nein"}},
      {"a closing bracket stays", "Boot Order (UEFI)", 13, {"Boot Order", "(UEFI)"}},
      {"an opening bracket does not end a line", "ab (cd ef)", 4, {"ab", "(cd", "ef)"}},
      {"no line starts with the long vowel mark", "セキュリティブート", 12, {"セキュリティ", "ブート"}},
      {"nor with a small kana", "セキュア", 4, {"セ", "キュ", "ア"}},
      {"nor with closing CJK punctuation", "设置。保存", 4, {"设", "置。", "保存"}},
      {"a word longer than a line is cut", "ABCDEFGHIJ", 4, {"ABCD", "EFGH", "IJ"}},
      {"Japanese breaks at its blanks where it can",
       "カスタム Secure Boot キーのインポート",
       20,
       {"カスタム Secure Boot", "キーのインポート"}},
      {"Chinese fills its lines, punctuation kept",
       "更改尚未保存。是否保存更改并退出？",
       10,
       {"更改尚未保", "存。是否保", "存更改并退", "出？"}},
      {"a value's closing bracket stays",
       "<旧 BIOS への無制限ロールバック>",
       20,
       {"<旧 BIOS への無制限", "ロールバック>"}},
      {"line feeds end lines", "one\r\ntwo", 10, {"one", "two"}},
      {"a rule ends with the line", "SERVICE ------------", 12, {"SERVICE ----"}},
      {"a rule alone", "----------", 4, {"----"}},
  };
  for (const WrapCase &c : cases) {
    std::vector<std::string> expected(c.Lines.begin(), c.Lines.end());
    EXPECT_EQ(expected, WrapUtf8(c.Text, c.Width)) << c.Name;
  }
}

}  // namespace
}  // namespace setupsim
