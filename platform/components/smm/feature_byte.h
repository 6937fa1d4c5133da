// The feature-byte rule the SMM side applies before it accepts or stores a
// feature-byte text.
//
// A feature-byte text is "<codes>.<check>":
//   - <codes>: one or more two-character feature codes, each character a
//     digit or an ASCII letter (case matters), so an even count of at least 2;
//   - ".": one period;
//   - <check>: two hexadecimal digits (either case) giving the CRC-8 of the
//     characters of <codes> taken as ASCII bytes: polynomial x^8+x^2+x+1
//     (0x07), initial value 0, no reflection, no final XOR.
// The whole text is at most kFeatureByteMaxLength characters.
// Example: "3D4B7M.xx" where xx is FeatureByteCrc8 of "3D4B7M".
#pragma once

#include "uefi/base.h"

namespace platform {

constexpr UINTN kFeatureByteMaxLength = 249;

// CRC-8 (0x07, init 0) of Length characters, each taken as its low byte.
UINT8 FeatureByteCrc8(const CHAR16 *Codes, UINTN Length);

// Checks Length characters of Text (no NUL needed) against the rule:
// EFI_SUCCESS when valid, EFI_BAD_BUFFER_SIZE when too long, EFI_CRC_ERROR
// for a text that breaks the form or the check. Text may be null only when
// Length is 0.
EFI_STATUS CheckFeatureByte(const CHAR16 *Text, UINTN Length);

}  // namespace platform
