// UEFI configuration strings: the GUID=...&NAME=...&PATH=... header that
// names a varstore, and the hex encodings it uses. These routines parse text
// that comes from the HII configuration routing protocol and the browser:
// they read nothing past the terminator of the text they are given.
#pragma once

#include "driver/base/pool.h"
#include "uefi/base.h"

// Placed in front of element lists where the routing protocol expects a
// header; its content is never interpreted, only its length matters: the
// element list starts one character after it.
extern const CHAR16 ConfigHeaderTemplate[];
constexpr UINTN kConfigHeaderTemplateLength = 55;

// Reads the varstore GUID (characters 5 to 36, memory order, two digits per
// byte) and name (4 hex digits per character from character 43 up to the
// next "&") out of a request header. The literal words GUID= and NAME= are
// not checked. Every malformed header gives EFI_INVALID_PARAMETER, among them
// a GUID that is not exactly 32 hex digits and a name with a character that
// is not a hex digit or a digit count that is not a multiple of 4. Name
// receives a new pool string, which the caller frees even after a failed
// decoding; it is null when nothing was allocated. The request is unchanged.
EFI_STATUS ParseConfigHeader(const CHAR16 *Request, EFI_GUID *Guid, CHAR16 **Name);

// ParseConfigHeader for a caller that only reads the name while it runs:
// a name that fits goes into Inline, a longer one into a new pool string in
// Pooled, which the record frees when it goes out of scope (also after a
// failure). The statuses are ParseConfigHeader's.
struct ConfigHeaderName {
  CHAR16 Inline[48] = {};
  CHAR16 *Pooled = nullptr;

  ConfigHeaderName() = default;
  ConfigHeaderName(const ConfigHeaderName &) = delete;
  ConfigHeaderName &operator=(const ConfigHeaderName &) = delete;
  ~ConfigHeaderName() { PoolFreeAndClear(&Pooled); }

  const CHAR16 *Text() const { return Pooled != nullptr ? Pooled : Inline; }
};
EFI_STATUS ReadConfigHeader(const CHAR16 *Request, EFI_GUID *Guid, ConfigHeaderName *Name);

// Decodes the leading hex digits of Text into Buffer, high nibble first;
// an odd last digit leaves a zero low nibble. Length is Buffer's size in
// bytes on entry and the bytes written on success; when the digits need
// more, Length receives the size needed and EFI_BUFFER_TOO_SMALL comes back.
// DigitCount, when given, receives the digits decoded.
EFI_STATUS HexToBytes(UINT8 *Buffer, UINTN *Length, const CHAR16 *Text, UINTN *DigitCount);

// Decodes a hex-encoded name (4 digits per character, first two digits the
// high byte) from the leading hex digits of HexText; leftover digits are
// ignored. Size is Buffer's size in bytes; when it is below count * 2 + 2,
// Size receives that and EFI_BUFFER_TOO_SMALL comes back. The result is
// NUL-terminated.
EFI_STATUS DecodeHexName(CHAR16 *Buffer, UINTN *Size, const CHAR16 *HexText);

// The first "OFFSET" in Text, or null.
const CHAR16 *FindOffsetKeyword(const CHAR16 *Text);
