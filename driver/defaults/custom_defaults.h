// Publishing the browser's current settings as custom defaults.
#pragma once

#include "uefi/base.h"

// A new pool string: Name followed by "_CUSTOM_BS" (the caller frees it).
// Null when Name is null or the pool is exhausted.
CHAR16 *MakeCustomDefaultsName(const CHAR16 *Name);

// For every buffer varstore of the formsets in the HII database for which the
// browser holds data, writes the browser's current bytes (pending changes
// included) as the volatile variable "<name>_CUSTOM_BS" of the varstore's GUID
// and size; then asks SetupDefaultsProtocol, when present, to keep them as
// the custom defaults. Varstores that cannot be read or allocated are
// skipped; nothing is reported.
VOID SaveCurrentAsCustomDefaults();
