// The string package array as the driver carries it: layout, languages, the
// ids each package carries, and English texts byte for byte.
#include "driver/content/string_packages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/string_ids.h"
#include "uefi/hii/package.h"

namespace {

// Decodes the string package array into one record per language and checks those records against
// tables of languages, ids and texts. ParseArray does the decoding and records what it meets
// without failing a test itself, so the tests that call it judge the layout. String ids are not
// stored in the array but follow from block order, which makes a wrong skip count shift all later
// ids of that package. Each test parses afresh, and package order matters: English is index 0, and
// the others are paired with Languages() by index.
struct Package {
  size_t Offset;
  UINT32 Length;
  UINT8 Type;
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  bool WindowZero;
  UINT16 LanguageName;
  std::string Tag;
  bool TagTerminated;
  // Keyed by the id worked out during the walk; ids passed over by a skip block have no entry.
  std::map<UINT16, std::u16string> Texts;
  // Includes the type that stopped the walk, so an unknown block can be reported.
  std::vector<UINT8> BlockTypes;
  // Stays false if the walk meets an unknown block, runs out of bytes, or finds END before the
  // last byte of the package.
  bool EndAtPackageEnd;
};

// The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted by
// 24 does not fit a signed int.
UINT32 ReadU32(const UINT8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<UINT32>(p[3]) << 24; }
UINT16 ReadU16(const UINT8 *p) { return static_cast<UINT16>(p[0] | p[1] << 8); }

// Walks the array; stops a package at the first block it does not know, so a
// stray block type shows up in BlockTypes and as a missing END.
std::vector<Package> ParseArray() {
  std::vector<Package> packages;
  const UINT8 *a = kStringPackages;
  // The leading length word counts its own four bytes, so it can serve directly as the end offset,
  // and the first package starts at 4.
  const size_t total = ReadU32(a);
  size_t offset = 4;
  // A header takes 52 bytes: 46 up to the language tag, then five tag characters and their
  // terminator. The condition keeps the header reads below inside the array.
  while (offset + 52 <= total) {
    Package p{};
    const UINT8 *h = a + offset;
    p.Offset = offset;
    // The first word packs the length in its low 24 bits and the type in the top byte, which is
    // h[3] in little-endian order.
    p.Length = ReadU32(h) & 0xFFFFFF;
    p.Type = h[3];
    p.HdrSize = ReadU32(h + 4);
    p.StringInfoOffset = ReadU32(h + 8);
    p.WindowZero = true;
    for (int i = 12; i < 44; i++) p.WindowZero = p.WindowZero && h[i] == 0;
    p.LanguageName = ReadU16(h + 44);
    p.Tag.assign(reinterpret_cast<const char *>(h + 46), 5);
    p.TagTerminated = h[51] == 0;
    // The minimum of 53 is the header plus a one-byte END block. A package that fails here is not
    // added to the result, so it shows up as a wrong package count or length sum.
    if (p.Length < 53 || offset + p.Length > total) break;
    const UINT8 *b = h + p.StringInfoOffset;
    const UINT8 *end = h + p.Length;
    // Numbering restarts at 1 in every package, and id 1 is the language's own name.
    UINT16 id = 1;
    while (b < end) {
      const UINT8 type = *b;
      p.BlockTypes.push_back(type);
      if (type == EFI_HII_SIBT_END) {
        // END must be the very last byte; anything after it leaves the flag false.
        p.EndAtPackageEnd = b + 1 == end;
        break;
      }
      if (type == EFI_HII_SIBT_SKIP2) {
        // A skip moves the id on without storing a text. For example, with the next id at 7, a
        // skip of 11 makes it 18, leaving out ids 7 to 17.
        id = static_cast<UINT16>(id + ReadU16(b + 1));
        b += 3;
      } else if (type == EFI_HII_SIBT_STRING_UCS2) {
        std::u16string text;
        const UINT8 *c = b + 1;
        // Two bytes are read at a time, so both must lie before the package end; a zero unit ends
        // the text.
        while (c + 1 < end && ReadU16(c) != 0) {
          text.push_back(static_cast<char16_t>(ReadU16(c)));
          c += 2;
        }
        // An empty text still gets an entry and uses up its id, unlike a skipped one.
        p.Texts[id++] = text;
        b = c + 2;
      } else {
        break;
      }
    }
    packages.push_back(p);
    // Moves on by the declared length, not by where the block walk stopped, so a bad block in one
    // package does not disturb the next.
    offset += p.Length;
  }
  return packages;
}

// Both ends are included. Keep last below 0xFFFF, since the UINT16 counter would wrap to 0 and the
// loop would not end.
std::set<UINT16> Range(UINT16 first, UINT16 last) {
  std::set<UINT16> ids;
  for (UINT16 i = first; i <= last; i++) ids.insert(i);
  return ids;
}

// Ids that only the English package carries.
std::set<UINT16> NeverTranslated() {
  const std::pair<UINT16, UINT16> spans[] = {{7, 17},    {26, 34},   {41, 50},   {52, 53},   {56, 60},   {62, 67},
                                             {77, 92},   {142, 142}, {196, 198}, {209, 211}, {214, 216}, {218, 218},
                                             {222, 222}, {224, 224}, {229, 229}, {235, 244}, {246, 246}, {248, 248},
                                             {252, 254}, {258, 258}, {261, 261}, {263, 267}, {269, 269}, {329, 332},
                                             {459, 462}, {485, 497}, {526, 527}, {529, 530}, {564, 566}};
  std::set<UINT16> ids;
  for (auto [first, last] : spans) {
    auto r = Range(first, last);
    ids.insert(r.begin(), r.end());
  }
  return ids;
}

struct Language {
  const char *Tag;
  const char16_t *Name;
  size_t IdsCarried;          // ids its translation file translates
  std::set<UINT16> Excluded;  // beyond the never-translated ids
};

const std::vector<Language> &Languages() {
  static const std::vector<Language> languages = {
      {"en-US", u"English", 586, {}},    {"da-DA", u"Dansk", 461, {194}},
      {"de-DE", u"Deutsch", 462, {}},    {"es-ES", u"Español", 462, {}},
      {"fi-FI", u"Suomi", 462, {}},      {"fr-FR", u"Français", 461, {146}},
      {"it-IT", u"Italiano", 462, {}},   {"ja-JA", u"にほんご", 448, Range(147, 160)},
      {"nl-BE", u"Nederlands", 462, {}}, {"no-NO", u"Norsk", 462, {}},
      {"pt-PT", u"Português", 462, {}},  {"sv-SV", u"Svenska", 462, {}},
      {"zh-CN", u"简体中文", 462, {}},   {"zh-TW", u"繁体中文", 462, {}},
  };
  return languages;
}

TEST(StringPackages, ArrayLengthIsPackagesPlusFour) {
  const auto packages = ParseArray();
  size_t sum = 0;
  for (const auto &p : packages) sum += p.Length;
  EXPECT_EQ(ReadU32(kStringPackages), kStringPackagesSize);
  // The parser drops a malformed package and everything after it, so this sum also proves that the
  // walk reached the end of the array.
  EXPECT_EQ(sum + 4, kStringPackagesSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kStringPackages) % 4, 0u);
}

TEST(StringPackages, FourteenPackagesInOrderWithStandardHeaders) {
  const auto packages = ParseArray();
  ASSERT_EQ(packages.size(), Languages().size());
  for (size_t i = 0; i < packages.size(); i++) {
    const auto &p = packages[i];
    SCOPED_TRACE(p.Tag);
    EXPECT_EQ(p.Tag, Languages()[i].Tag);
    EXPECT_TRUE(p.TagTerminated);
    EXPECT_EQ(p.Type, EFI_HII_PACKAGE_STRINGS);
    EXPECT_EQ(p.HdrSize, 52u);
    EXPECT_EQ(p.StringInfoOffset, 52u);
    EXPECT_TRUE(p.WindowZero);
    EXPECT_EQ(p.LanguageName, 1);
    // Asserted before the lookup because at() throws when the id is absent.
    ASSERT_TRUE(p.Texts.count(1));
    EXPECT_EQ(p.Texts.at(1), Languages()[i].Name);
  }
}

TEST(StringPackages, OnlyStringAndEndBlocksAndEndClosesEachPackage) {
  for (const auto &p : ParseArray()) {
    SCOPED_TRACE(p.Tag);
    for (UINT8 type : p.BlockTypes) {
      EXPECT_TRUE(type == EFI_HII_SIBT_STRING_UCS2 || type == EFI_HII_SIBT_END) << "block type " << int(type);
    }
    EXPECT_TRUE(p.EndAtPackageEnd);
  }
}

// Every package, English and translations alike, carries ids 1 to 586 as
// consecutive strings: a browser shows each id in the language it asks for.
TEST(StringPackages, EveryPackageCarriesEveryIdAsConsecutiveStrings) {
  const auto packages = ParseArray();
  ASSERT_EQ(packages.size(), Languages().size());
  for (const auto &p : packages) {
    SCOPED_TRACE(p.Tag);
    ASSERT_EQ(p.BlockTypes.size(), 587u);
    for (size_t i = 0; i < 586; i++) ASSERT_EQ(p.BlockTypes[i], EFI_HII_SIBT_STRING_UCS2) << "block " << i;
    EXPECT_EQ(p.Texts.size(), 586u);
    EXPECT_EQ(p.Texts.begin()->first, 1);
    EXPECT_EQ(p.Texts.rbegin()->first, kStringIdCount);
  }
}

// Where a translation does not translate an id (the ids no translation
// carries and its own exclusions), its package holds the English text.
TEST(StringPackages, UntranslatedIdsHoldTheEnglishText) {
  const auto packages = ParseArray();
  ASSERT_EQ(packages.size(), Languages().size());
  const auto never = NeverTranslated();
  ASSERT_EQ(never.size(), 124u);
  const auto &english = packages[0].Texts;
  for (size_t i = 1; i < packages.size(); i++) {
    const auto &lang = Languages()[i];
    SCOPED_TRACE(lang.Tag);
    std::set<UINT16> untranslated = never;
    untranslated.insert(lang.Excluded.begin(), lang.Excluded.end());
    ASSERT_EQ(kStringIdCount - untranslated.size(), lang.IdsCarried);
    for (UINT16 id : untranslated) {
      ASSERT_TRUE(packages[i].Texts.count(id)) << id;
      EXPECT_TRUE(packages[i].Texts.at(id) == english.at(id)) << id;
    }
  }
  // The Display Language list of ja-JA: the languages' own names, as English has them.
  EXPECT_TRUE(packages[7].Texts.at(kStrLangJapanese) == u"日本語");
  EXPECT_TRUE(packages[7].Texts.at(kStrLangEnglish) == english.at(kStrLangEnglish));
}

struct Quoted {
  EFI_STRING_ID Id;
  std::u16string Text;
};

// Spells out long runs by count so they can be checked. Both rulers built from it come to 82
// characters: 8 + 74 for SERVICE and 12 + 70 for PROCESSOR 1.
std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// English texts as the menus and dialogs quote them, across the formsets, the
// dialogs and the texts other components show by id.
TEST(StringPackages, EnglishTextsAreExact) {
  const Quoted table[] = {
      {kStrCurrentSetting, u"Current Setting:"},
      {kStrClearSettingHint, u"Press the space key followed by the enter key to clear current setting"},
      {kStrEmpty, u""},
      {kStrInvalidFeatureByte, u"Invalid Feature Byte - CRC failed"},
      {kStrOk, u"OK"},
      {kStrPasswordsEmpty, u"Passwords must contain characters.  Please try again."},
      {kStrPolicyErrorHeader, u"Error : Doesn't meet the Password Policy requirements "},
      {kStrPasswordMinimumLength, u"Password Minimum Length "},
      {kStrPolicyNoSpaces, u"Spaces are NOT allowed." + Repeat(u' ', 18)},
      {kStrJumperRemoved, u"  Clear Password Jumper has been removed."},
      {kStrJumperReplace, u"     Replace jumper to set a password."},
      {kStrJumperBlankLine, u""},
      {kStrMainTitle, u"Main"},
      {kStrSecurityTitle, u"Security"},
      {kStrAdvancedTitle, u"Advanced"},
      {kStrUefiDriversTitle, u"UEFI Drivers"},
      {kStrServiceHeading, u"SERVICE " + Repeat(u'-', 74)},
      {kStrProcessor1Heading, u"PROCESSOR 1 " + Repeat(u'-', 70)},
      {kStrUpdateSeparator, Repeat(u'-', 163)},
      {kStrUuidValue, u"1234567890-1234567890"},
      {kStrBiosInstallationDateValue, u"UNKNOWN"},
      {kStrMostRecentUpdateCheckValue, u"Never Checked"},
      {kStrCpu1Slot1Label, u" "},
      {kStrUsbTypeCVersion6, u" "},
      {kStrNetworkBlankLine, u""},
      {kStrSetDate, u"Set Date (MM/DD/YYYY): "},
      {kStrTpmStateHelp, u"Enables the integrated Trusted Platform Module (TPM)." + Repeat(u' ', 14)},
      {kStrBootOrderSeparator, u"         ---------------------------"},
      {kStrPersistenceModuleState, u"   Absolute® Persistence Module Current State"},
      {kStrChangeDiskwardMasterPasswordHelp, u"Changes the drive’s Master password.  Diskward remains enabled."},
      {kStrLangJapanese, u"日本語"},
      {kStrLangTraditionalChinese, u"繁體中文"},
      {kStrHbmaPriorityList, u"HBMA Priority List : "},
      {kStrSaveRestoreMbrHelp,
       u"Enabling this feature will save the Master Boot Record (MBR) \r\n"
       u" of the system Hard Drive. If the MBR gets changed, \r\n"
       u" user will get prompt to authorize to restore MBR."},
      {kStrDisableBatteryOnShutdownHelp,
       u"Set this item to ‘Next shut down’ to disconnect the battery.\r\n"
       u"This is to maintain battery life in situations where the system will not be used for long periods of "
       u"time.\r\n"
       u"Once in this state, AC power must be disconnected and reconnected to turn the system back on."},
      {kStrPhysicalPresenceInterfaceHelp,
       u"When this feature is set to \"Enable\", then the user is notified on system power up when changes are "
       u"made to system security policy, and the user must manually agree to those changes before the change is "
       u"confirmed"},
      {kStrBastionSettingsProtectionHelp,
       u"When enabled, VO Bastion will lock all  critical BIOS settings\r\n"
       u"    and provide enhanced protection for these settings via the VO\r\n"
       u"    Bastion non-volatile (flash) memory\r\n"
       u"  - The BIOS administrator password must be set to enable this setting\r\n"
       u"  - See VO Bastion documentation for details on which BIOS\r\n"
       u"    settings are protected"},
      {kStrOptionRomManagementHotkey, u"You can get to this application directly by pressing F3 during startup."},
  };
  const auto packages = ParseArray();
  ASSERT_FALSE(packages.empty());
  const auto &en = packages[0].Texts;
  for (const auto &q : table) {
    // The failed comparison below prints neither text, so this trace is what names the id at
    // fault.
    SCOPED_TRACE(q.Id);
    ASSERT_TRUE(en.count(q.Id));
    EXPECT_TRUE(en.at(q.Id) == q.Text);
  }
}

}  // namespace

// The ids that code refers to by name keep their numbers.
static_assert(kStrCurrentSetting == 202 && kStrClearSettingHint == 203 && kStrEmpty == 111);
static_assert(kStrFeatureByte == 388 && kStrInvalidFeatureByte == 207 && kStrOk == 451 && kStrBuildId == 282);
static_assert(kStrAssetTrackingNumber == 428 && kStrOwnershipTag == 429 && kStrSerialNumber == 337);
static_assert(kStrSkuNumber == 290 && kStrProductFamilyTitle == 430 && kStrSystemBoardCtNumber == 288);
static_assert(kStrProductName == 328 && kStrAdminPassword == 440 && kStrPowerOnPassword == 441);
static_assert(kStrChangeAdminPassword == 443 && kStrChangePowerOnPassword == 445);
static_assert(kStrEnterAdminPassword == 446 && kStrEnterPowerOnPassword == 447 && kStrInvalidPassword == 454);
static_assert(kStrPasswordPolicies == 543 && kStrJumperErrorTitle == 570 && kStrConfirm == 571);
static_assert(kStrSelectLanguage == 146 && kStrLangEnglish == 147 && kStrLangTraditionalChinese == 160);
static_assert(kStringIdCount == 586);
