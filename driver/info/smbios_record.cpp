#include "driver/info/smbios_record.h"

#include "driver/base/bounded_string.h"
#include "driver/base/pool.h"

namespace {

// Length of the string at Text, or kSmbiosStringScanLimit when no
// terminator comes within the limit.
UINTN BoundedLength(const CHAR8 *Text) {
  UINTN n = 0;
  while (n < kSmbiosStringScanLimit && Text[n] != 0) ++n;
  return n;
}

}  // namespace

BOOLEAN ViewSmbiosRecord(const EFI_SMBIOS_TABLE_HEADER *Record, SmbiosRecordView *View) {
  if (View == nullptr) return FALSE;
  *View = {};
  if (Record == nullptr || Record->Length < sizeof(EFI_SMBIOS_TABLE_HEADER)) return FALSE;
  View->Bytes = reinterpret_cast<const UINT8 *>(Record);
  View->Type = Record->Type;
  View->Length = Record->Length;
  View->Handle = Record->Handle;
  return TRUE;
}

EFI_STATUS GetSmbiosString(const CHAR8 *Strings, UINT8 Number, CHAR16 **Out) {
  if (Out == nullptr) return EFI_INVALID_PARAMETER;
  *Out = nullptr;
  if (Number == 0) {
    *Out = static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
    return EFI_SUCCESS;
  }
  if (Strings == nullptr) return EFI_SUCCESS;
  const CHAR8 *text = Strings;
  for (UINT8 n = 1;; ++n) {
    UINTN length = BoundedLength(text);
    // An empty string ends the set; an unterminated one is not taken, nor
    // anything after it.
    if (length == 0 || length >= kSmbiosStringScanLimit) return EFI_SUCCESS;
    if (n == Number) {
      PoolBuffer<CHAR16> copy(static_cast<CHAR16 *>(PoolAlloc((length + 1) * sizeof(CHAR16))));
      if (copy && !EFI_ERROR(AsciiToUcs2Bounded(text, copy.Get(), length + 1))) *Out = copy.Release();
      return EFI_SUCCESS;
    }
    text += length + 1;
  }
}

CHAR16 *SmbiosStringField(const SmbiosRecordView &Record, UINTN Offset) {
  if (!Record.Has(Offset, 1)) return nullptr;
  CHAR16 *text = nullptr;
  GetSmbiosString(Record.Strings(), Record.Byte(Offset), &text);
  return text;
}
