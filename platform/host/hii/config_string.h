// Configuration strings: the text form in which the HII configuration
// protocols move varstore contents.
//
//   header   GUID=<32 hex>&NAME=<4 hex per character>&PATH=<2 hex per byte>
//   request  header ( &OFFSET=<number>&WIDTH=<number> )*
//   response header ( &OFFSET=<number>&WIDTH=<number>&VALUE=<number> )+
//
// GUID and PATH are byte sequences in memory order, two digits per byte, high
// nibble first; NAME is each UCS-2 character as a 4-digit number. OFFSET and
// WIDTH are numbers written most-significant digit first. VALUE is the WIDTH
// bytes of the block taken as a little-endian number and written
// most-significant digit first (the last two digits are the byte at OFFSET).
// Hex digits are read in either case; this code writes lower case.
//
// Everything here parses outside input: every failure reports the index of
// the first character that does not fit, and nothing reads past the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/base.h"

namespace host {

struct ConfigHeader {
  EFI_GUID Guid{};
  std::u16string Name;
  std::vector<UINT8> Path;
  size_t Length = 0;                 // characters of the header text
  bool GuidAndNameLowerCase = true;  // no upper-case hex digit in GUID or NAME
};

struct ConfigElement {
  size_t Start = 0;     // index of the 'O' of OFFSET in the text
  size_t WidthEnd = 0;  // index just past the WIDTH digits
  UINT64 Offset = 0;
  UINT64 Width = 0;
  std::vector<UINT8> Value;  // Width bytes, little-endian; empty in requests
};

// Parses the header at the start of `text`. On failure returns
// EFI_INVALID_PARAMETER with `errorAt` at the first character that failed.
EFI_STATUS ParseConfigHeader(std::u16string_view text, ConfigHeader &header, size_t &errorAt);

// Parses '&'-separated elements of `text` from index `pos` (which points at
// the 'O' of the first OFFSET) to the end. With `withValues`, every element
// must carry VALUE (a response); without, none may (a request). A VALUE
// longer than WIDTH bytes keeps its last 2 x WIDTH digits, a shorter one is
// widened with zeros. `failedElement` receives where the failing element
// starts.
EFI_STATUS ParseConfigElements(std::u16string_view text, size_t pos, bool withValues,
                               std::vector<ConfigElement> &elements, size_t &errorAt, size_t *failedElement = nullptr);

// BlockToConfig on host strings. The answer's header is the request's in
// lower-case hex; a header-only request is answered with it alone, otherwise
// the request's elements follow with "&VALUE=..." after each. EFI_DEVICE_ERROR
// when an element lies outside the block (progress after its WIDTH).
EFI_STATUS BlockToConfigText(std::u16string_view request, const UINT8 *block, size_t blockSize, std::u16string &config,
                             size_t &progress);

// ConfigToBlock on host strings, as firmware does it. Refuses a bare header,
// or a header and '&', with EFI_INVALID_PARAMETER, and any syntax error with
// progress at the '&' before the element; nothing is written then. When an
// element lies outside the block, the elements that fit are written and
// EFI_BUFFER_TOO_SMALL comes back with `blockSize` set to the size needed.
// On success `blockSize` becomes the index of the last byte written (the
// largest OFFSET + WIDTH - 1).
EFI_STATUS ConfigToBlockBytes(std::u16string_view response, UINT8 *block, size_t &blockSize, size_t &progress);

// Applies response elements (text starting at an OFFSET, no header) to a
// block, with the same rules as ConfigToBlockBytes; `needed` receives the
// largest OFFSET + WIDTH. On a syntax error `progress` is where the failing
// element starts.
EFI_STATUS ApplyConfigElements(std::u16string_view elements, UINT8 *block, size_t blockSize, size_t &progress,
                               size_t *needed = nullptr);

// Builds a header in lower-case hex.
std::u16string BuildConfigHeader(const EFI_GUID &guid, std::u16string_view name, const UINT8 *path, size_t pathSize);

// "&OFFSET=xxxx&WIDTH=xxxx" with at least four lower-case digits each.
std::u16string BuildRequestElement(UINT64 offset, UINT64 width);

// The VALUE digits for `width` bytes: most-significant byte first, lower case.
std::u16string HexValue(const UINT8 *bytes, size_t width);

// The hex digits of `value`, at least `minDigits` of them (leading zeros),
// lower case unless `upperCase`.
std::u16string HexDigits(UINT64 value, int minDigits = 1, bool upperCase = false);

// Length of a NUL-terminated UCS-2 string, bounded by `max` characters.
size_t StrLen16(const CHAR16 *s, size_t max = 1000000);

// Conversions for messages and rendering.
// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF).
void AppendUtf8(std::string &out, char32_t c);
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace host
