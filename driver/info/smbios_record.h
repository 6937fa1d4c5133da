// A bounded view of one SMBIOS structure as the SMBIOS protocol hands it
// out, and the strings of its string set. Parses outside input: SMBIOS
// records come from other firmware components (and, on real machines, from
// the board's own tables), so a record may be shorter than its type's
// current layout (older SMBIOS versions) and its string set is never
// trusted to end.
#pragma once

#include "uefi/protocol/smbios.h"

// A producer that follows the PI SMBIOS protocol keeps every string within
// SMBIOS_STRING_MAX_LENGTH characters; a scan never looks further into a
// string than that and its terminator.
constexpr UINTN kSmbiosStringScanLimit = SMBIOS_STRING_MAX_LENGTH + 1;

struct SmbiosRecordView {
  const UINT8 *Bytes;  // the header; null for an empty view
  UINT8 Type;
  UINT8 Length;  // header and formatted area
  UINT16 Handle;

  BOOLEAN Present() const { return Bytes != nullptr; }
  // True when the formatted area holds Width bytes at Offset.
  BOOLEAN Has(UINTN Offset, UINTN Width) const { return Bytes != nullptr && Offset + Width <= Length; }
  // Little-endian fields; 0 when the record is too short to hold them.
  UINT8 Byte(UINTN Offset) const { return Has(Offset, 1) ? Bytes[Offset] : 0; }
  UINT16 Word(UINTN Offset) const {
    return Has(Offset, 2) ? static_cast<UINT16>(Bytes[Offset] | (Bytes[Offset + 1] << 8)) : 0;
  }
  UINT32 Dword(UINTN Offset) const {
    return Has(Offset, 4) ? static_cast<UINT32>(Word(Offset) | (static_cast<UINT32>(Word(Offset + 2)) << 16)) : 0;
  }
  // The start of the string set.
  const CHAR8 *Strings() const { return reinterpret_cast<const CHAR8 *>(Bytes + Length); }
};

// A view of Record; FALSE (and an empty view) for a null record or one whose
// Length does not cover its own header.
BOOLEAN ViewSmbiosRecord(const EFI_SMBIOS_TABLE_HEADER *Record, SmbiosRecordView *View);

// String Number (from 1) of the string set at Strings, as a new UCS-2 pool
// string in *Out (the caller frees it):
//   Number 0: an empty string;
//   a number beyond the last string, an empty string, or a string that
//   runs past kSmbiosStringScanLimit without its terminator: null;
//   otherwise a copy, each byte one character.
// Always EFI_SUCCESS (EFI_INVALID_PARAMETER for a null Out); *Out is null
// as well when the pool is exhausted.
EFI_STATUS GetSmbiosString(const CHAR8 *Strings, UINT8 Number, CHAR16 **Out);

// The string whose number is the byte at Offset of the formatted area;
// null when the record is too short to hold that byte, or as
// GetSmbiosString gives.
CHAR16 *SmbiosStringField(const SmbiosRecordView &Record, UINTN Offset);
