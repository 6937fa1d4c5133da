// Parses configuration text from outside the driver (routing protocol,
// browser): every scan stops at the text's terminator.
#include "driver/hii/config_string.h"

#include "driver/base/memory.h"
#include "driver/hii/bounded_string.h"
#include "driver/hii/pool.h"

const CHAR16 ConfigHeaderTemplate[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";
static_assert(sizeof(ConfigHeaderTemplate) / sizeof(CHAR16) == kConfigHeaderTemplateLength + 1);

namespace {

constexpr UINTN kGuidStart = 5;       // first GUID digit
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

UINTN LeadingHexDigits(const CHAR16 *text) {
  UINTN n = 0;
  while (n < kMaxStringLength && HexValue(text[n]) >= 0) ++n;
  return n;
}

}  // namespace

EFI_STATUS HexToBytes(UINT8 *Buffer, UINTN *Length, const CHAR16 *Text, UINTN *DigitCount) {
  if (Length == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  UINTN digits = LeadingHexDigits(Text);
  UINTN bytes = (digits + 1) / 2;
  if (bytes > *Length) {
    *Length = bytes;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr && bytes != 0) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < digits; ++i) {
    UINT8 nibble = static_cast<UINT8>(HexValue(Text[i]));
    if (i % 2 == 0) {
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

EFI_STATUS ParseConfigHeader(const CHAR16 *Request, EFI_GUID *Guid, CHAR16 **Name) {
  if (Guid == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  *Name = nullptr;
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  UINTN length = StrLength(Request);
  if (length <= kNameStart || Request[kNameSeparator] != '&') return EFI_INVALID_PARAMETER;

  // The GUID field is exactly 32 hex digits, ending at the "&" of character 37.
  static_assert(kGuidStart + kGuidDigits == kNameSeparator);
  if (LeadingHexDigits(Request + kGuidStart) != kGuidDigits) return EFI_INVALID_PARAMETER;

  // The NAME field is hex digits only, four per character, up to the next "&".
  UINTN end = kNameStart;
  while (end < length && Request[end] != '&') ++end;
  if (end == length) return EFI_INVALID_PARAMETER;
  UINTN digits = end - kNameStart;
  if (LeadingHexDigits(Request + kNameStart) != digits || digits % 4 != 0) return EFI_INVALID_PARAMETER;

  UINT8 guid[sizeof(EFI_GUID)] = {};
  UINTN guidLength = sizeof(guid);
  if (EFI_ERROR(HexToBytes(guid, &guidLength, Request + kGuidStart, nullptr))) return EFI_INVALID_PARAMETER;
  MemCopy(Guid, guid, sizeof(guid));

  UINTN size = digits * 2 + 2;
  *Name = static_cast<CHAR16 *>(PoolAllocZero(size));
  if (*Name == nullptr) return EFI_INVALID_PARAMETER;
  if (EFI_ERROR(DecodeHexName(*Name, &size, Request + kNameStart))) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

const CHAR16 *FindOffsetKeyword(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  static const CHAR16 kKeyword[] = u"OFFSET";
  for (UINTN i = 0; i < kMaxStringLength && Text[i] != 0; ++i) {
    UINTN j = 0;
    while (kKeyword[j] != 0 && Text[i + j] == kKeyword[j]) ++j;
    if (kKeyword[j] == 0) return Text + i;
  }
  return nullptr;
}
