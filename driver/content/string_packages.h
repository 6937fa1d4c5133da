// The string package array: the texts of all fourteen languages as one block
// of constant data, generated at build time from driver/content/strings/.
//
// Layout: a UINT32 total length in bytes (itself included), followed directly
// by fourteen HII string packages (type 0x04) in the order en-US, da-DA,
// de-DE, es-ES, fi-FI, fr-FR, it-IT, ja-JA, nl-BE, no-NO, pt-PT, sv-SV,
// zh-CN, zh-TW. Each package has the 52-byte header (LanguageName = string
// id 1, a five-character tag) and only STRING_UCS2, SKIP2 and END blocks.
// en-US carries every id from 1 to kStringIdCount; a translation carries its
// translated ids and skips the others, which then show in English.
// The named ids are in the generated header "content/string_ids.h".
#pragma once

#include "uefi/base.h"

extern const UINT8 kStringPackages[];

// Equal to the UINT32 at the start of kStringPackages.
extern const UINT32 kStringPackagesSize;
