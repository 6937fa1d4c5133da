// Parses configuration text from outside the driver (routing protocol,
// browser): every scan stops at the text's terminator.
#include "driver/hii/config_string.h"

#include "driver/base/bounded_string.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"

const CHAR16 ConfigHeaderTemplate[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";
// The text has 5 + 32 + 6 + 4 + 6 + 2 = 55 characters plus the terminator; changing it without the
// constant stops the build.
static_assert(sizeof(ConfigHeaderTemplate) / sizeof(CHAR16) == kConfigHeaderTemplateLength + 1);

namespace {

constexpr UINTN kGuidStart = 5;  // first GUID digit
constexpr UINTN kGuidDigits = 32;
constexpr UINTN kNameSeparator = 37;  // the "&" before NAME=
constexpr UINTN kNameStart = 43;      // first name digit

// The value of each ASCII character as a hex digit, or -1: configuration
// texts are mostly hex digits, read one table look-up each.
struct HexDigitTable {
  INT8 Value[128];
};
constexpr HexDigitTable BuildHexDigitTable() {
  HexDigitTable table{};
  for (int c = 0; c < 128; ++c) {
    table.Value[c] = static_cast<INT8>(c >= '0' && c <= '9'   ? c - '0'
                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                              : -1);
  }
  return table;
}
constexpr HexDigitTable kHexDigits = BuildHexDigitTable();

// Value of a hex digit, or -1.
int HexValue(CHAR16 c) { return c < 128 ? kHexDigits.Value[c] : -1; }

// Stops at the terminator too, since its HexValue is -1, so the digits counted here can be read
// without another check.
UINTN LeadingHexDigits(const CHAR16 *text) {
  UINTN n = 0;
  while (n < kMaxStringLength && HexValue(text[n]) >= 0) ++n;
  return n;
}

}  // namespace

EFI_STATUS HexToBytes(UINT8 *Buffer, UINTN *Length, const CHAR16 *Text, UINTN *DigitCount) {
  if (Length == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  UINTN digits = LeadingHexDigits(Text);
  // Rounded up: "ABC" has 3 digits, takes 2 bytes and decodes to AB C0.
  UINTN bytes = (digits + 1) / 2;
  if (bytes > *Length) {
    *Length = bytes;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Tested after the size, so a null Buffer with a length of 0 serves as a size query.
  if (Buffer == nullptr && bytes != 0) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < digits; ++i) {
    UINT8 nibble = static_cast<UINT8>(HexValue(Text[i]));
    if (i % 2 == 0) {
      // Assigning the whole byte clears old content and leaves the low nibble zero when no digit
      // follows.
      Buffer[i / 2] = static_cast<UINT8>(nibble << 4);
    } else {
      Buffer[i / 2] = static_cast<UINT8>(Buffer[i / 2] | nibble);
    }
  }
  *Length = bytes;
  if (DigitCount != nullptr) *DigitCount = digits;
  return EFI_SUCCESS;
}

EFI_STATUS DecodeHexName(CHAR16 *Buffer, UINTN *Size, const CHAR16 *HexText) {
  if (Size == nullptr || HexText == nullptr) return EFI_INVALID_PARAMETER;
  UINTN count = LeadingHexDigits(HexText) / 4;
  UINTN needed = count * 2 + 2;
  if (*Size < needed) {
    *Size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Every digit of the groups is a hex digit: LeadingHexDigits counted it.
  for (UINTN i = 0; i < count; ++i) {
    const CHAR16 *group = HexText + i * 4;
    UINTN value = 0;
    for (UINTN j = 0; j < 4; ++j) value = (value << 4) | static_cast<UINTN>(HexValue(group[j]));
    Buffer[i] = static_cast<CHAR16>(value);
  }
  Buffer[count] = 0;
  return EFI_SUCCESS;
}

namespace {

// The parse behind both header readers: the name goes into Inline (room for
// InlineSize bytes) when it fits, else into a new pool string in *Pooled.
EFI_STATUS ParseHeader(const CHAR16 *Request, EFI_GUID *Guid, CHAR16 *Inline, UINTN InlineSize, CHAR16 **Pooled) {
  *Pooled = nullptr;
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  // The header alone is read: the text beyond the name's "&" may be long.
  for (UINTN i = 0; i <= kNameStart; ++i) {
    if (Request[i] == 0) return EFI_INVALID_PARAMETER;
  }
  if (Request[kNameSeparator] != '&') return EFI_INVALID_PARAMETER;

  // The GUID field is exactly 32 hex digits, ending at the "&" of character 37.
  static_assert(kGuidStart + kGuidDigits == kNameSeparator);
  if (LeadingHexDigits(Request + kGuidStart) != kGuidDigits) return EFI_INVALID_PARAMETER;

  // The NAME field is hex digits only, four per character, up to the next
  // "&": one walk checks them and decodes them into Inline as far as it
  // holds them.
  const UINTN inlineChars = InlineSize / sizeof(CHAR16);
  UINTN end = kNameStart;
  UINTN value = 0;
  for (; end < kMaxStringLength && Request[end] != 0 && Request[end] != '&'; ++end) {
    int digit = HexValue(Request[end]);
    if (digit < 0) return EFI_INVALID_PARAMETER;
    value = (value << 4) | static_cast<UINTN>(digit);
    UINTN decoded = end - kNameStart + 1;
    if (decoded % 4 == 0 && decoded / 4 < inlineChars) Inline[decoded / 4 - 1] = static_cast<CHAR16>(value);
  }
  if (end == kMaxStringLength || Request[end] != '&') return EFI_INVALID_PARAMETER;
  UINTN digits = end - kNameStart;
  if (digits % 4 != 0) return EFI_INVALID_PARAMETER;

  UINT8 guid[sizeof(EFI_GUID)] = {};
  UINTN guidLength = sizeof(guid);
  if (EFI_ERROR(HexToBytes(guid, &guidLength, Request + kGuidStart, nullptr))) return EFI_INVALID_PARAMETER;
  MemCopy(Guid, guid, sizeof(guid));

  if (digits / 4 < inlineChars) {
    Inline[digits / 4] = 0;
    return EFI_SUCCESS;
  }
  UINTN size = digits * 2 + 2;
  *Pooled = static_cast<CHAR16 *>(PoolAllocZero(size));
  if (*Pooled == nullptr) return EFI_INVALID_PARAMETER;
  if (EFI_ERROR(DecodeHexName(*Pooled, &size, Request + kNameStart))) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ParseConfigHeader(const CHAR16 *Request, EFI_GUID *Guid, CHAR16 **Name) {
  if (Guid == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  *Name = nullptr;
  return ParseHeader(Request, Guid, nullptr, 0, Name);
}

EFI_STATUS ReadConfigHeader(const CHAR16 *Request, EFI_GUID *Guid, ConfigHeaderName *Name) {
  if (Guid == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  Name->Inline[0] = 0;
  return ParseHeader(Request, Guid, Name->Inline, sizeof(Name->Inline), &Name->Pooled);
}

const CHAR16 *FindOffsetKeyword(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  static const CHAR16 kKeyword[] = u"OFFSET";
  for (UINTN i = 0; i < kMaxStringLength && Text[i] != 0; ++i) {
    if (Text[i] != kKeyword[0]) continue;
    UINTN j = 1;
    while (kKeyword[j] != 0 && Text[i + j] == kKeyword[j]) ++j;
    if (kKeyword[j] == 0) return Text + i;
  }
  return nullptr;
}
