/*
 * Checks a text from the cheapest test to the dearest: length, period position, code characters,
 * then the checksum over the codes. It works on the caller's characters alone and keeps no state.
 */
#include "platform/components/smm/feature_byte.h"

namespace platform {
namespace {

bool IsCodeCharacter(CHAR16 c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Value of a hexadecimal digit, or -1.
int HexValue(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

UINT8 FeatureByteCrc8(const CHAR16 *Codes, UINTN Length) {
  UINT8 crc = 0;
  for (UINTN i = 0; i < Length; ++i) {
    crc ^= static_cast<UINT8>(Codes[i] & 0xFF);
    for (int bit = 0; bit < 8; ++bit) {
      // The bit shifted out at the top decides whether the polynomial is folded in.
      crc = (crc & 0x80) ? static_cast<UINT8>((crc << 1) ^ 0x07) : static_cast<UINT8>(crc << 1);
    }
  }
  return crc;
}

EFI_STATUS CheckFeatureByte(const CHAR16 *Text, UINTN Length) {
  if (Length > kFeatureByteMaxLength) return EFI_BAD_BUFFER_SIZE;
  // Shortest valid text: two code characters, the period, two check digits.
  if (Text == nullptr || Length < 5) return EFI_CRC_ERROR;
  // The last three characters are the period and check digits, so a valid Length is odd.
  UINTN codes = Length - 3;
  if (codes % 2 != 0 || Text[codes] != u'.') return EFI_CRC_ERROR;
  for (UINTN i = 0; i < codes; ++i) {
    if (!IsCodeCharacter(Text[i])) return EFI_CRC_ERROR;
  }
  int high = HexValue(Text[codes + 1]);
  int low = HexValue(Text[codes + 2]);
  if (high < 0 || low < 0) return EFI_CRC_ERROR;
  // For "00.69", codes is 2, the CRC goes 0x00, 0x90, 0x69, and the digits give 6 * 16 + 9 = 0x69,
  // so it passes.
  return static_cast<UINT8>(high * 16 + low) == FeatureByteCrc8(Text, codes) ? EFI_SUCCESS : EFI_CRC_ERROR;
}

}  // namespace platform
