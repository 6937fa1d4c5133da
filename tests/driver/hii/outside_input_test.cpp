// Protocols that answer with data that is not terminated, or shorter than a
// header: the support layer reads only the bytes it was given (the host pool
// sits under AddressSanitizer, so a read past a block fails the test).
#include <cstring>
#include <string>

#include "driver/base/pool.h"
#include "driver/hii/browser_data.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/language.h"
#include "driver/hii/package_list.h"
#include "tests/driver/hii/hii_support_fixture.h"
#include "uefi/protocol/form_browser2.h"

namespace {

constexpr EFI_GUID kVarstore = {0xD4D4D4D4, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Fills exactly the reported size with non-zero units, no terminator.
template <class T>
EFI_STATUS FillUnterminated(T *buffer, UINTN *size, UINTN reported, T unit) {
  // Follows the two-call pattern: a short or null buffer gets the needed size and
  // EFI_BUFFER_TOO_SMALL, and a second call with enough room is filled.
  if (*size < reported || buffer == nullptr) {
    *size = reported;
    return EFI_BUFFER_TOO_SMALL;
  }
  // The reported size is in bytes, so it is divided by the unit size: 6 bytes of CHAR16 give three
  // units.
  for (UINTN i = 0; i < reported / sizeof(T); ++i) buffer[i] = unit;
  *size = reported;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnterminatedLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, CHAR8 *Languages,
                                        UINTN *Size) {
  // "en-US" without its NUL.
  if (*Size < 5 || Languages == nullptr) {
    *Size = 5;
    return EFI_BUFFER_TOO_SMALL;
  }
  // *Size is not updated on success, so a caller with a larger buffer gets no hint of where the
  // five characters end.
  std::memcpy(Languages, "en-US", 5);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnterminatedString(const EFI_HII_STRING_PROTOCOL *, const CHAR8 *, EFI_HII_HANDLE, EFI_STRING_ID,
                                     CHAR16 *String, UINTN *Size, EFI_FONT_INFO **) {
  return FillUnterminated<CHAR16>(String, Size, 6, u'x');
}

EFI_STATUS EFIAPI UnterminatedBrowserData(const EFI_FORM_BROWSER2_PROTOCOL *, UINTN *Size, CHAR16 *Data,
                                          BOOLEAN Retrieve, const EFI_GUID *, const CHAR16 *) {
  if (!Retrieve) return EFI_SUCCESS;
  // A zero *Size is a size query, so no buffer is passed on; with enough room, ten bytes come back
  // as five A characters.
  return FillUnterminated<CHAR16>(*Size == 0 ? nullptr : Data, Size, 10, u'A');
}

EFI_STATUS EFIAPI ShortExport(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *Size,
                              EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  // Eight bytes do not even cover the 16-byte GUID that opens a package list header.
  return FillUnterminated<UINT8>(reinterpret_cast<UINT8 *>(Buffer), Size, 8, 0x5A);
}

// The text comes from the pool because the caller of BlockToConfig owns it and frees it. *Progress
// is left unset.
EFI_STATUS EFIAPI ShortConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const CHAR16 *, const UINT8 *, UINTN,
                              CHAR16 **Config, CHAR16 **Progress) {
  // A text shorter than the header the request carried.
  *Config = static_cast<CHAR16 *>(PoolAllocCopy(sizeof(u"GUID=00"), u"GUID=00"));
  return *Config != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

using OutsideInput = HiiSupportTest;

TEST_F(OutsideInput, UnterminatedLanguagesAndStrings) {
  EFI_HII_STRING_PROTOCOL strings{};
  strings.GetLanguages = UnterminatedLanguages;
  strings.GetString = UnterminatedString;
  gServices.HiiString = &strings;
  EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(0x1000);

  CHAR8 *languages = GetSupportedLanguages(handle);
  ASSERT_NE(languages, nullptr);
  EXPECT_STREQ(languages, "en-US");
  PoolFree(languages);

  CHAR16 *text = GetDisplayString(handle, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"xxx");
  PoolFree(text);
}

TEST_F(OutsideInput, UnterminatedBrowserText) {
  EFI_FORM_BROWSER2_PROTOCOL browser{};
  browser.BrowserCallback = UnterminatedBrowserData;
  gServices.FormBrowser2 = &browser;
  CHAR16 *elements = ExchangeBrowserData(&kVarstore, u"Store", nullptr);
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(std::u16string(elements), u"AAAAA");
  PoolFree(elements);
  UINT8 block[4] = {};
  EXPECT_FALSE(GetBrowserVarstore(&kVarstore, u"Store", sizeof(block), block));
}

TEST_F(OutsideInput, ExportShorterThanAListHeader) {
  EFI_HII_DATABASE_PROTOCOL database = *gServices.HiiDatabase;
  database.ExportPackageLists = ShortExport;
  gServices.HiiDatabase = &database;
  EFI_GUID guid{};
  EXPECT_EQ(GetPackageListGuid(reinterpret_cast<EFI_HII_HANDLE>(0x1000), &guid), EFI_NOT_FOUND);
}

TEST_F(OutsideInput, ConfigTextShorterThanItsHeader) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL routing = *gServices.HiiConfigRouting;
  routing.BlockToConfig = ShortConfig;
  gServices.HiiConfigRouting = &routing;
  const UINT8 block[4] = {};
  EXPECT_FALSE(SetBrowserVarstore(&kVarstore, u"Store", sizeof(block), block));
}

}  // namespace
