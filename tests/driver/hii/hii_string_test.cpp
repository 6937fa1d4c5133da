#include "driver/hii/hii_string.h"

#include "driver/base/pool.h"
#include "driver/content/string_packages.h"
#include "driver/hii/language.h"
#include "driver/hii/package_list.h"
#include "tests/driver/hii/hii_support_fixture.h"
#include "tests/driver/hii/string_package_builder.h"

namespace {

constexpr EFI_GUID kList = {0xC3C3C3C3, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
// A second list beside the fixture's: the database keeps one list per GUID.
constexpr EFI_GUID kOtherList = {0xD4D4D4D4, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Id 1 in every language; id 2 only in English (the others skip it); id 3
// in English and German.
std::vector<TestLanguage> Languages() {
  std::vector<TestLanguage> languages;
  // The order here becomes the package order and decides between equal matches: zh finds zh-CN
  // because it stands before zh-TW.
  for (const char *tag : {"en-US", "de-DE", "fr-FR", "ja-JA", "pt-PT", "zh-CN", "zh-TW"}) {
    // Exactly five characters are widened, so a longer tag added to the list would be cut here and
    // a shorter one read past its end.
    std::u16string name(tag, tag + 5);
    TestLanguage language{tag, {{1, u"one " + name}}};
    if (language.Tag == "en-US") language.Strings.push_back({2, u"two en-US"});
    if (language.Tag == "en-US" || language.Tag == "de-DE") language.Strings.push_back({3, u"three " + name});
    languages.push_back(language);
  }
  return languages;
}

class Strings : public HiiSupportTest {
 protected:
  void SetUp() override {
    // Has to come first: it fills gDriver with the HII services that registering the package list
    // relies on.
    HiiSupportTest::SetUp();
    array_ = BuildStringPackageArray(Languages());
    handle_ = AddPackageList(&kList, nullptr, array_.data(), nullptr);
    ASSERT_NE(handle_, nullptr);
  }

  // Copies the text before freeing it and turns a null result into (null), so callers compare
  // plain strings and have nothing to release.
  std::u16string Display(EFI_STRING_ID id) {
    CHAR16 *text = GetDisplayString(handle_, id);
    std::u16string result = text != nullptr ? std::u16string(text) : u"(null)";
    PoolFree(text);
    return result;
  }

  std::vector<UINT8> array_;
  EFI_HII_HANDLE handle_ = nullptr;
};

TEST_F(Strings, SupportedLanguagesInPackageOrder) {
  CHAR8 *languages = GetSupportedLanguages(handle_);
  ASSERT_NE(languages, nullptr);
  EXPECT_STREQ(languages, "en-US;de-DE;fr-FR;ja-JA;pt-PT;zh-CN;zh-TW");
  PoolFree(languages);
}

// An exact match beats an earlier partial one: zh-TW finds its own entry although zh-CN stands
// before it. Without an exact match the leading letters decide, so fr-CA finds fr-FR. Candidates
// are tried in order: ko-KR matches nothing, and the next candidate then decides.
TEST_F(Strings, BestLanguageByLeadingCharacters) {
  const CHAR8 *supported = "en-US;de-DE;fr-FR;ja-JA;pt-PT;zh-CN;zh-TW";
  struct LanguageCase {
    const CHAR8 *First;
    const CHAR8 *Second;
    const CHAR8 *Expected;  // null: no match
  };
  const LanguageCase cases[] = {
      {"en", nullptr, "en-US"},
      {"ja-JP", nullptr, "ja-JA"},
      {"zh", nullptr, "zh-CN"},
      {"zh-TW", nullptr, "zh-TW"},
      {"fr-CA", nullptr, "fr-FR"},
      {"pt-BR", nullptr, "pt-PT"},
      {"ko-KR", nullptr, nullptr},
      {"ko-KR", supported, "en-US"},  // the list itself as the last candidate
      {"", "de-DE;fr-FR", "de-DE"},   // an empty candidate is passed over; only the first code counts
      {"x-klingon-tlh", nullptr, nullptr},
  };
  for (const LanguageCase &c : cases) {
    SCOPED_TRACE(c.First);
    // A null pointer ends the candidates, so a row with a null Second offers First alone.
    CHAR8 *best = SelectBestLanguage(supported, c.First, c.Second, nullptr);
    if (c.Expected == nullptr) {
      EXPECT_EQ(best, nullptr);
    } else {
      ASSERT_NE(best, nullptr);
      EXPECT_STREQ(best, c.Expected);
    }
    PoolFree(best);
  }
}

TEST_F(Strings, DisplayStringFollowsThePlatformLanguage) {
  struct PlatformCase {
    const char *PlatformLang;  // "" : absent
    const char16_t *Expected;
  };
  const PlatformCase cases[] = {
      {"", u"one en-US"},      {"de-DE", u"one de-DE"}, {"fr-CA", u"one fr-FR"}, {"pt-BR", u"one pt-PT"},
      {"ja-JP", u"one ja-JA"}, {"zh", u"one zh-CN"},    {"ko-KR", u"one en-US"},
  };
  // An absent variable and ko-KR, which matches no package, both end at en-US.
  for (const PlatformCase &c : cases) {
    SCOPED_TRACE(c.PlatformLang);
    SetPlatformLanguage(c.PlatformLang);
    EXPECT_EQ(Display(1), c.Expected);
  }
}

// German has no id 2, so the display lookup goes on to English; id 99 exists in no language and
// gives null.
TEST_F(Strings, DisplayStringFallsBackToEnglishForASkippedId) {
  SetPlatformLanguage("de-DE");
  EXPECT_EQ(Display(2), u"two en-US");
  EXPECT_EQ(Display(3), u"three de-DE");
  EXPECT_EQ(Display(99), u"(null)");

  // GetStringInLanguage does not fall back: the missing German string is null although English has
  // id 2. A short code still matches, as en finds en-US below.
  CHAR16 *german = GetStringInLanguage(handle_, 2, "de-DE");
  EXPECT_EQ(german, nullptr);
  CHAR16 *english = GetStringInLanguage(handle_, 3, "en");
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(std::u16string(english), u"three en-US");
  PoolFree(english);
}

TEST_F(Strings, PlatformLanguageStoredWithoutTerminator) {
  // Written directly because SetPlatformLanguage appends a NUL. The reader has to take the length
  // from the variable's size, five bytes here.
  ASSERT_EQ(SetVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE, kNvBsRt, {'f', 'r', '-', 'F', 'R'}), EFI_SUCCESS);
  EXPECT_EQ(Display(1), u"one fr-FR");
}

TEST_F(Strings, SharedStringComesFromTheStringsOnlyList) {
  // The fixture's list does hold an id 1, but the shared lookup goes by kStringsPackageListGuid,
  // and that list is not registered yet.
  CHAR16 *missing = GetSharedString(1);
  EXPECT_EQ(missing, nullptr);

  std::vector<UINT8> shared = BuildStringPackageArray({{"en-US", {{1, u"shared"}}}});
  ASSERT_NE(AddPackageList(&kStringsPackageListGuid, nullptr, shared.data(), nullptr), nullptr);
  CHAR16 *text = GetSharedString(1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"shared");
  PoolFree(text);
}

TEST_F(Strings, SetStringInAllFourteenLanguages) {
  EFI_HII_HANDLE handle = AddPackageList(&kOtherList, nullptr, kStringPackages, nullptr);
  ASSERT_NE(handle, nullptr);
  CHAR8 *languages = GetSupportedLanguages(handle);
  ASSERT_NE(languages, nullptr);
  std::vector<std::string> codes;
  for (const char *p = languages; *p != 0;) {
    const char *end = p;
    while (*end != 0 && *end != ';') ++end;
    codes.emplace_back(p, end);
    p = *end == ';' ? end + 1 : end;
  }
  PoolFree(languages);
  ASSERT_EQ(codes.size(), 14u);

  EFI_STRING_ID id = SetStringAllLanguages(handle, 0, u"new text");
  ASSERT_GT(id, 586);
  for (const std::string &code : codes) {
    SCOPED_TRACE(code);
    CHAR16 *text = GetStringInLanguage(handle, id, code.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"new text");
    PoolFree(text);
  }
  EXPECT_EQ(SetStringAllLanguages(handle, id, u"changed"), id);
  SetPlatformLanguage("zh-TW");
  CHAR16 *text = GetDisplayString(handle, id);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"changed");
  PoolFree(text);

  EXPECT_EQ(SetStringAllLanguages(nullptr, 1, u"x"), 0);
}

TEST_F(Strings, UefiOnlyListSetsNothing) {
  std::vector<UINT8> array = BuildStringPackageArray({{"x-UEFI-ns", {{1, u"n"}}}});
  EFI_HII_HANDLE handle = AddPackageList(&kOtherList, nullptr, array.data(), nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(SetStringAllLanguages(handle, 1, u"x"), 0);
}

TEST_F(Strings, Sweeps) {
  SweepAllocations([&](uint64_t failing) {
    CHAR8 *languages = GetSupportedLanguages(handle_);
    EXPECT_EQ(languages == nullptr, failing != 0);
    PoolFree(languages);
  });
  SweepAllocations([&](uint64_t failing) {
    CHAR8 *best = SelectBestLanguage("en-US;de-DE", "de", nullptr);
    EXPECT_EQ(best == nullptr, failing != 0);
    PoolFree(best);
  });
  // With de-DE, Display(2) goes through the fallback and Display(1) finds its text directly, so
  // the next two sweeps cover both paths.
  SetPlatformLanguage("de-DE");
  SweepAllocations([&](uint64_t failing) {
    // A failure in the first lookup is answered by the English fallback.
    std::u16string text = Display(2);
    EXPECT_TRUE(text == u"two en-US" || (failing != 0 && text == u"(null)")) << std::string(text.begin(), text.end());
  });
  // A failure on the German lookup may still be answered in English, and one that also defeats the
  // fallback gives (null); the clean run must be German.
  SweepAllocations([&](uint64_t failing) {
    std::u16string text = Display(1);
    EXPECT_TRUE(text == u"one de-DE" || (failing != 0 && (text == u"(null)" || text == u"one en-US")));
  });
  // Replaces the text of id 1, so it has to follow the Display(1) sweep, which expects one de-DE.
  SweepAllocations([&](uint64_t failing) {
    EFI_STRING_ID id = SetStringAllLanguages(handle_, 1, u"swept");
    EXPECT_EQ(id, failing ? 0 : 1);
  });
  // Registered outside the sweep so that its own allocations are neither counted nor made to fail.
  std::vector<UINT8> shared = BuildStringPackageArray({{"en-US", {{1, u"shared"}}}});
  ASSERT_NE(AddPackageList(&kStringsPackageListGuid, nullptr, shared.data(), nullptr), nullptr);
  SweepAllocations([&](uint64_t failing) {
    CHAR16 *text = GetSharedString(1);
    if (text != nullptr) {
      EXPECT_EQ(std::u16string(text), u"shared");
    } else {
      // Null is accepted only when an allocation was made to fail; a run that recovers must still
      // return the right text.
      EXPECT_NE(failing, 0u);
    }
    PoolFree(text);
  });
}

}  // namespace
