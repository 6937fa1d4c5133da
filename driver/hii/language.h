// Language lists of HII package lists and the choice of the best language.
// Language codes are NUL-terminated ASCII; a list is codes separated by ";".
#pragma once

#include "uefi/hii/package.h"

// The languages of HiiHandle's string packages as GetLanguages reports them
// (pool, caller frees), or null.
CHAR8 *GetSupportedLanguages(EFI_HII_HANDLE HiiHandle);

// Picks the supported code that best matches the first candidate able to
// match, trying each candidate (only its first code) with its subtags dropped
// one by one from the right; a code matches when it begins with the
// candidate's remaining characters, and the first such code in the list
// wins. The arguments after SupportedLanguages are candidates (const CHAR8 *)
// ended by a null pointer; empty candidates are passed over. Returns a pool
// copy of the chosen supported code (caller frees), or null.
CHAR8 *SelectBestLanguage(const CHAR8 *SupportedLanguages, ...);
