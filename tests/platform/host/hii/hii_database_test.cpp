#include "platform/host/hii/hii_database.h"

#include <gtest/gtest.h>

#include "tests/platform/host/hii/hii_test_data.h"

namespace {

using namespace hii_test;

constexpr EFI_GUID kListGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr EFI_GUID kOtherListGuid = {0x55555555, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr EFI_GUID kFormsetGuid = {0xaaaaaaaa, 0xbbbb, 0xcccc, {1, 2, 3, 4, 5, 6, 7, 8}};

// The smallest balanced form package used here: the subtitle opens no scope, so the two End calls
// close the form and then the formset. It comes to 44 bytes: 4 of package header, 23 formset, 6
// form, 7 subtitle and 2 for each End.
Bytes Forms() {
  Ifr ifr;
  ifr.FormSet(kFormsetGuid, 1).Form(1, 2).Subtitle(3).End().End();
  return ifr.Package();
}

// clang-format off
const Bytes kPath = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                     END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
// clang-format on

TEST(HiiDatabase, ExportsFormsBeforeStringsThenThePathAndTheEnd) {
  host::HiiDatabase db;
  Bytes en = StringPackage("en-US", {u"One", u"Two"});
  Bytes fr = StringPackage("fr-FR", {u"Un", u"Deux"});
  Bytes forms = Forms();
  // The forms sit between the two string packages on purpose, so that an export which merely
  // echoed the input order would fail.
  Bytes list = PackageList(kListGuid, {en, forms, fr});
  EFI_HII_HANDLE h = nullptr;
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(list), reinterpret_cast<EFI_HANDLE>(0x10), kPath, &h));
  ASSERT_NE(nullptr, h);

  UINTN size = 0;
  ASSERT_EQ(EFI_BUFFER_TOO_SMALL, db.ExportPackageLists(h, &size, nullptr));
  Bytes out(size);
  ASSERT_EQ(EFI_SUCCESS, db.ExportPackageLists(h, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(out.data())));
  // Starts from the registered 20-byte list header: the GUID is kept, and the length at offset 16
  // is stale until the memcpy below rewrites it.
  Bytes expected(list.begin(), list.begin() + 20);
  expected.insert(expected.end(), forms.begin(), forms.end());
  expected.insert(expected.end(), en.begin(), en.end());
  expected.insert(expected.end(), fr.begin(), fr.end());
  // The path travels as a package of its own: 4 header bytes plus the 24 of kPath give length 28
  // in the low 24 bits, with the type in the top 8.
  Put32(expected, static_cast<UINT32>(4 + kPath.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_DEVICE_PATH) << 24));
  expected.insert(expected.end(), kPath.begin(), kPath.end());
  expected.insert(expected.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  UINT32 total = static_cast<UINT32>(expected.size());
  // The total can be written only once everything is appended: 20 + 44 + 71 + 71 + 28 + 4 = 238
  // bytes.
  std::memcpy(expected.data() + 16, &total, 4);
  EXPECT_EQ(expected, out);
}

// A string package that ends below the list's highest id is exported with a
// SKIP2 block over the missing ids before its END block, as firmware keeps it;
// the one that reaches the highest id comes back as registered.
TEST(HiiDatabase, ExportPadsAShorterStringPackageWithSkip2) {
  host::HiiDatabase db;
  Bytes en = StringPackage("en-US", {u"One", u"Two", u"Three"});
  Bytes fr = StringPackage("fr-FR", {u"Un"});
  Bytes list = PackageList(kListGuid, {fr, en});
  EFI_HII_HANDLE h = nullptr;
  // With an empty path no device path package is exported, so the expected bytes below go from the
  // last string package straight to the end package.
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(list), nullptr, {}, &h));

  UINTN size = 0;
  ASSERT_EQ(EFI_BUFFER_TOO_SMALL, db.ExportPackageLists(h, &size, nullptr));
  Bytes out(size);
  ASSERT_EQ(EFI_SUCCESS, db.ExportPackageLists(h, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(out.data())));
  // Drops the one-byte END block so that the skip can go before it. French stops at id 1 and
  // English at 3, so the 16-bit skip count is 2, stored as 2, 0.
  Bytes padded(fr.begin(), fr.end() - 1);
  padded.insert(padded.end(), {EFI_HII_SIBT_SKIP2, 2, 0, EFI_HII_SIBT_END});
  // The package grew by 3 bytes, so its own length word has to be rebuilt. The header size and
  // string offset inside it stay valid, because the padding comes after them.
  const UINT32 length = static_cast<UINT32>(padded.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24);
  std::memcpy(padded.data(), &length, 4);
  Bytes expected(list.begin(), list.begin() + 20);
  expected.insert(expected.end(), padded.begin(), padded.end());
  expected.insert(expected.end(), en.begin(), en.end());
  expected.insert(expected.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  const UINT32 total = static_cast<UINT32>(expected.size());
  std::memcpy(expected.data() + 16, &total, 4);
  EXPECT_EQ(expected, out);
}

TEST(HiiDatabase, RefusesMalformedListsAndKeepsNothing) {
  Bytes good = PackageList(kListGuid, {StringPackage("en-US", {u"x"}), Forms()});
  // Returns a copy of the good list with a few bytes overwritten, so each case differs from a
  // valid list in one field. Offset 16 is the list length and offset 20 the first package's 24-bit
  // length; writing three bytes there leaves the package type intact.
  auto patched = [&](size_t at, std::initializer_list<UINT8> bytes) {
    Bytes p = good;
    std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<long>(at));
    return p;
  };
  Bytes noEnd = good;
  noEnd.resize(noEnd.size() - 4);
  // The list length is corrected after the cut, and again after the four extra bytes below, so the
  // refusal comes from the missing end package or the trailing data and not from a length
  // mismatch.
  UINT32 n = static_cast<UINT32>(noEnd.size());
  std::memcpy(noEnd.data() + 16, &n, 4);
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  n = static_cast<UINT32>(trailing.size());
  std::memcpy(trailing.data() + 16, &n, 4);
  // The opcode claims a length of 1, less than its own two-byte header; a parser that advanced by
  // such lengths would lose its place.
  Bytes badIfr = PackageList(kListGuid, {Bytes{6, 0, 0, EFI_HII_PACKAGE_FORMS, 0x0E, 0x01}});
  // Eight bytes cannot hold the fixed part of a string package header, which is 46 bytes before
  // the language name.
  Bytes badStrings = PackageList(kListGuid, {Bytes{8, 0, 0, EFI_HII_PACKAGE_STRINGS, 0, 0, 0, 0}});
  const std::vector<Bytes> cases = {
      // clang-format off
      patched(16, {10, 0, 0, 0}),        // shorter than header and end package
      patched(20, {0xFF, 0xFF, 0x00}),   // first package runs past the list
      patched(20, {2, 0, 0}),            // package shorter than its header
      noEnd, trailing, badIfr, badStrings,
      // clang-format on
  };
  // One database takes all the bad lists, so the emptiness checks after the loop would catch a
  // partial registration left by any of them.
  host::HiiDatabase db;
  for (size_t i = 0; i < cases.size(); ++i) {
    EFI_HII_HANDLE h = nullptr;
    EXPECT_EQ(EFI_INVALID_PARAMETER, db.NewPackageList(AsList(cases[i]), nullptr, {}, &h)) << i;
  }
  EXPECT_TRUE(db.Lists().empty());
  UINTN len = 0;
  EXPECT_EQ(EFI_NOT_FOUND, db.ListPackageLists(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &len, nullptr));
}

// One list per GUID: a second one is refused and leaves nothing; once the
// first is removed, the GUID may be registered again.
TEST(HiiDatabase, RefusesASecondListWithTheSameGuid) {
  host::HiiDatabase db;
  Bytes first = PackageList(kListGuid, {StringPackage("en-US", {u"x"})});
  Bytes second = PackageList(kListGuid, {StringPackage("en-US", {u"y"}), Forms()});
  EFI_HII_HANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(first), nullptr, {}, &a));
  EXPECT_EQ(EFI_INVALID_PARAMETER, db.NewPackageList(AsList(second), nullptr, {}, &b));
  EXPECT_EQ(nullptr, b);
  EXPECT_EQ(1u, db.Lists().size());
  ASSERT_EQ(EFI_SUCCESS, db.RemovePackageList(a));
  EXPECT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(second), nullptr, {}, &b));
}

TEST(HiiDatabase, ListsByPackageType) {
  host::HiiDatabase db;
  Bytes strings = PackageList(kListGuid, {StringPackage("en-US", {u"x"})});
  Bytes both = PackageList(kOtherListGuid, {StringPackage("en-US", {u"x"}), Forms()});
  EFI_HII_HANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(strings), nullptr, {}, &a));
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(both), nullptr, {}, &b));
  struct Case {
    UINT8 type;
    std::vector<EFI_HII_HANDLE> handles;
  };
  for (const Case &c : {Case{EFI_HII_PACKAGE_TYPE_ALL, {a, b}}, Case{EFI_HII_PACKAGE_STRINGS, {a, b}},
                        Case{EFI_HII_PACKAGE_FORMS, {b}}, Case{EFI_HII_PACKAGE_FONTS, {}}}) {
    UINTN len = 0;
    EFI_STATUS s = db.ListPackageLists(c.type, nullptr, &len, nullptr);
    if (c.handles.empty()) {
      EXPECT_EQ(EFI_NOT_FOUND, s);
      continue;
    }
    ASSERT_EQ(EFI_BUFFER_TOO_SMALL, s);
    ASSERT_EQ(c.handles.size() * sizeof(EFI_HII_HANDLE), len);
    std::vector<EFI_HII_HANDLE> out(c.handles.size());
    ASSERT_EQ(EFI_SUCCESS, db.ListPackageLists(c.type, nullptr, &len, out.data()));
    EXPECT_EQ(c.handles, out);
  }
  UINTN len = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER, db.ListPackageLists(EFI_HII_PACKAGE_TYPE_GUID, nullptr, &len, nullptr));
  EXPECT_EQ(EFI_SUCCESS, db.RemovePackageList(a));
  EXPECT_EQ(EFI_NOT_FOUND, db.RemovePackageList(a));
}

class HiiStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The empty German string becomes a skip block, so id 2 exists in English but not in German,
    // while "Drei" still gets id 3.
    Bytes list = PackageList(kListGuid, {StringPackage("en-US", {u"One", u"Two", u"Three"}),
                                         StringPackage("de-DE", {u"Eins", u"", u"Drei"})});
    ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(list), nullptr, {}, &h));
  }
  // Reads a string in two calls. Any status other than EFI_BUFFER_TOO_SMALL from the sizing call
  // is returned at once and leaves text as it was, so check the status before the text.
  EFI_STATUS Get(const char *lang, EFI_STRING_ID id, std::u16string &text) {
    UINTN size = 0;
    EFI_STATUS s = db.GetString(lang, h, id, nullptr, &size);
    if (s != EFI_BUFFER_TOO_SMALL) return s;
    // The size is in bytes and includes the terminator: "One" reports 8, hence 4 units. Assigning
    // through c_str() then drops the terminator, so texts compare equal to plain literals.
    std::u16string buf(size / 2, u'\0');
    s = db.GetString(lang, h, id, buf.data(), &size);
    text.assign(buf.c_str());
    return s;
  }
  host::HiiDatabase db;
  EFI_HII_HANDLE h = nullptr;
};

TEST_F(HiiStrings, GetStringStatuses) {
  std::u16string t;
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 3, t));
  EXPECT_EQ(u"Drei", t);
  // Language tags match without regard to case.
  EXPECT_EQ(EFI_SUCCESS, Get("EN-us", 1, t));
  EXPECT_EQ(u"One", t);
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("de-DE", 2, t));  // skipped in German, carried in English
  // No language has id 4, so the id itself is not found; id 2 above exists in the list, and only
  // the language is wrong.
  EXPECT_EQ(EFI_NOT_FOUND, Get("en-US", 4, t));
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("fr-FR", 1, t));
  UINTN size = 2;
  CHAR16 one[1];
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, db.GetString("en-US", h, 1, one, &size));
  EXPECT_EQ(8u, size);
  size = 0;
  EXPECT_EQ(EFI_NOT_FOUND, db.GetString("en-US", reinterpret_cast<EFI_HII_HANDLE>(0x99), 1, nullptr, &size));
}

TEST_F(HiiStrings, NewStringReservesTheIdInEveryLanguageAndSetStringFillsIt) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(EFI_SUCCESS, db.NewString(h, &id, "en-US", u"Four"));
  EXPECT_EQ(4, id);
  std::u16string t;
  EXPECT_EQ(EFI_SUCCESS, Get("en-US", 4, t));
  EXPECT_EQ(u"Four", t);
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 4, t));
  EXPECT_EQ(u"", t) << "other languages hold an empty string";
  ASSERT_EQ(EFI_SUCCESS, db.SetString(h, 4, "de-DE", u"Vier"));
  // Id 2 lies in the German skip block. Filling it must not shift the ids after it, which is why
  // "Drei" is read again at id 3 below.
  ASSERT_EQ(EFI_SUCCESS, db.SetString(h, 2, "de-DE", u"Zwei"));
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 4, t));
  EXPECT_EQ(u"Vier", t);
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 2, t));
  EXPECT_EQ(u"Zwei", t);
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 3, t));
  EXPECT_EQ(u"Drei", t);
  // SetString does not create ids: 5 is past the highest one until the NewString below allocates
  // it.
  EXPECT_EQ(EFI_NOT_FOUND, db.SetString(h, 5, "de-DE", u"x"));
  ASSERT_EQ(EFI_SUCCESS, db.NewString(h, &id, "de-DE", u"Fuenf"));
  EXPECT_EQ(5, id);
}

TEST_F(HiiStrings, GetLanguagesInPackageOrder) {
  UINTN size = 0;
  ASSERT_EQ(EFI_BUFFER_TOO_SMALL, db.GetLanguages(h, nullptr, &size));
  // Eleven characters of "en-US;de-DE" plus the terminator; language lists are 8-bit text, so this
  // is 12 bytes and not 24.
  EXPECT_EQ(12u, size);
  std::string langs(size, '\0');
  ASSERT_EQ(EFI_SUCCESS, db.GetLanguages(h, langs.data(), &size));
  EXPECT_STREQ("en-US;de-DE", langs.c_str());
}

}  // namespace

namespace {

TEST(HiiDatabaseUpdate, ReplacesThePackagesOfTheTypesItCarries) {
  host::HiiDatabase db;
  Bytes strings = StringPackage("en-US", {u"x"});
  Bytes list = PackageList(kListGuid, {Forms(), strings});
  EFI_HII_HANDLE h = nullptr;
  ASSERT_EQ(EFI_SUCCESS, db.NewPackageList(AsList(list), nullptr, {}, &h));
  Ifr other;
  other.FormSet(kFormsetGuid, 9).Form(7, 8).End().End();
  Bytes forms2 = other.Package();
  Bytes update = PackageList(kListGuid, {forms2});
  ASSERT_EQ(EFI_SUCCESS, db.UpdatePackageList(h, AsList(update)));
  // The forms are swapped and the strings, a type the update does not carry, survive.
  Bytes expected = PackageList(kListGuid, {forms2, strings});
  EXPECT_EQ(expected, db.ExportBytes(*db.Find(h)));
  Bytes bad = update;
  // The low byte of the forms package length goes from 37 to 1. The export below must still equal
  // the earlier result, so a refused update may not remove the old packages first.
  bad[20] = 1;  // package shorter than its header
  EXPECT_EQ(EFI_INVALID_PARAMETER, db.UpdatePackageList(h, AsList(bad)));
  EXPECT_EQ(expected, db.ExportBytes(*db.Find(h)));
}

}  // namespace
