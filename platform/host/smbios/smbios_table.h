// The host's SMBIOS table: EFI_SMBIOS_PROTOCOL over records kept in host
// memory, as the platform's SMBIOS driver provides it.
//
//   host::SmbiosTable::Install(boot, profile.smbios);   // from a set-up step
//   host::SmbiosTable *table = host::SmbiosTable::Of(boot);
//   table->AddRaw(bytes);                                // host-side, checked
//
// Add checks a record as the PI protocol does: a header whose Length
// covers it, a string set that ends with its double NUL, no string longer
// than SMBIOS_STRING_MAX_LENGTH; a handle of 0xFFFE asks for a new one, a
// handle in use gives EFI_ALREADY_STARTED. GetNext walks the records in the
// order they were added, after the handle given (0xFFFE: from the start),
// of one type when Type is given; past the last one it answers
// EFI_NOT_FOUND and sets the handle back to 0xFFFE. UpdateString replaces
// one string of a record in place: EFI_INVALID_PARAMETER for an unknown
// handle (or an empty string, which a string set cannot hold), EFI_NOT_FOUND
// for a number the record's set does not reach, EFI_UNSUPPORTED for a string
// longer than SMBIOS_STRING_MAX_LENGTH. Records handed out stay where they
// are until they are removed, updated or the boot ends.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/profile/profile.h"
#include "uefi/protocol/smbios.h"

namespace host {

class Boot;

class SmbiosTable {
 public:
  SmbiosTable() = default;
  SmbiosTable(const SmbiosTable &) = delete;
  SmbiosTable &operator=(const SmbiosTable &) = delete;

  // Makes the table of `boot`, adds the records and installs the protocol on
  // a new handle. EFI_ALREADY_STARTED for a second call in one boot;
  // EFI_INVALID_PARAMETER when a record is refused (the others stay).
  static EFI_STATUS Install(Boot &boot, const std::vector<SmbiosRecord> &records);
  // The table of `boot`, or null before Install.
  static SmbiosTable *Of(Boot &boot);

  EFI_SMBIOS_PROTOCOL *Protocol() { return &instance_.Protocol; }

  // Add, UpdateString, Remove and GetNext without This.
  EFI_STATUS Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE *handle, const EFI_SMBIOS_TABLE_HEADER *record);
  EFI_STATUS UpdateString(EFI_SMBIOS_HANDLE handle, UINTN number, const CHAR8 *text);
  EFI_STATUS Remove(EFI_SMBIOS_HANDLE handle);
  EFI_STATUS GetNext(EFI_SMBIOS_HANDLE *handle, const EFI_SMBIOS_TYPE *type, EFI_SMBIOS_TABLE_HEADER **record,
                     EFI_HANDLE *producer);

  // A whole structure (header, formatted area, string set) given as bytes,
  // checked as Add checks it and against the end of the bytes.
  EFI_STATUS AddRaw(const std::vector<uint8_t> &bytes, EFI_SMBIOS_HANDLE *handle = nullptr);

  // Size of the structure at `bytes` (string set and its end included), or 0
  // when it does not end within `limit` bytes or breaks the PI limits.
  static size_t StructureSize(const uint8_t *bytes, size_t limit);

  struct Instance {
    EFI_SMBIOS_PROTOCOL Protocol;
    SmbiosTable *Owner;
  };

 private:
  struct Entry {
    EFI_SMBIOS_HANDLE handle;
    EFI_HANDLE producer;
    std::vector<uint8_t> bytes;
  };
  bool InUse(EFI_SMBIOS_HANDLE handle) const;

  Instance instance_{};
  std::vector<Entry> entries_;
};

}  // namespace host
