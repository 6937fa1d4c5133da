// Strings by id, in the right language, and changes to them.
#pragma once

#include "uefi/hii/package.h"

// The strings-only package list that serves the texts code shows.
constexpr EFI_GUID kStringsPackageListGuid = {
    0xa0a3fec9, 0xfe9d, 0x4ce7, {0x8d, 0xb4, 0x9c, 0x54, 0xf3, 0xf1, 0x9e, 0x5a}};

// StringId of HiiHandle in the best of: Language (may be null), the
// platform language (the global variable PlatformLang), the first language
// of the package list. Null when the chosen language does not carry the id
// or on any failure. The string is pool (caller frees).
CHAR16 *GetStringInLanguage(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language);

// The text of StringId in the platform language (or its closest package
// language), else in en-US. The operation code uses to fetch any text.
CHAR16 *GetDisplayString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);

// GetDisplayString from the strings-only package list.
CHAR16 *GetSharedString(EFI_STRING_ID StringId);

// Sets Text for StringId in every language of HiiHandle except "x-UEFI..."
// codes; with StringId 0 the first language creates a new id, which the
// later languages then update. Returns the id, or 0 when a call failed or
// no language was set.
EFI_STRING_ID SetStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text);
