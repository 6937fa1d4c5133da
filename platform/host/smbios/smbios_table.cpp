/*
 * Keeps SMBIOS structures as byte vectors in the order they were added and serves them through the
 * PI SMBIOS protocol. A protocol call enters a free function, which finds the owning table from
 * This and hands the call to the matching member. Add and Install both store through AddRaw, which
 * takes only what StructureSize accepts; the string walk in UpdateString has no bounds of its own
 * and relies on that check. The table belongs to the state of one boot.
 */
#include "platform/host/smbios/smbios_table.h"

#include <memory>

#include "platform/host/boot.h"

namespace host {
namespace {

// One per boot. The table is held by pointer so that its address stays fixed: the installed
// protocol and its Owner field both point into it.
struct SmbiosState {
  std::unique_ptr<SmbiosTable> table;
  EFI_HANDLE handle = nullptr;
};

SmbiosTable *OwnerOf(const EFI_SMBIOS_PROTOCOL *This) {
  if (This == nullptr) return nullptr;
  // Works because Protocol is the first member of Instance, so both share an address. This must
  // therefore be the installed interface itself; a caller's copy of the protocol struct has no
  // Owner behind it.
  return reinterpret_cast<const SmbiosTable::Instance *>(This)->Owner;
}

EFI_STATUS EFIAPI SmbiosAdd(const EFI_SMBIOS_PROTOCOL *This, EFI_HANDLE ProducerHandle, EFI_SMBIOS_HANDLE *SmbiosHandle,
                            EFI_SMBIOS_TABLE_HEADER *Record) {
  SmbiosTable *table = OwnerOf(This);
  if (table == nullptr) return EFI_INVALID_PARAMETER;
  return table->Add(ProducerHandle, SmbiosHandle, Record);
}

EFI_STATUS EFIAPI SmbiosUpdateString(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle,
                                     UINTN *StringNumber, CHAR8 *String) {
  SmbiosTable *table = OwnerOf(This);
  // The handle and the string number come by pointer but are only read. The text is checked here
  // because the member reads it without a null check.
  if (table == nullptr || SmbiosHandle == nullptr || StringNumber == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return table->UpdateString(*SmbiosHandle, *StringNumber, String);
}

EFI_STATUS EFIAPI SmbiosRemove(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE SmbiosHandle) {
  SmbiosTable *table = OwnerOf(This);
  if (table == nullptr) return EFI_INVALID_PARAMETER;
  return table->Remove(SmbiosHandle);
}

EFI_STATUS EFIAPI SmbiosGetNext(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle, EFI_SMBIOS_TYPE *Type,
                                EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *ProducerHandle) {
  SmbiosTable *table = OwnerOf(This);
  if (table == nullptr) return EFI_INVALID_PARAMETER;
  return table->GetNext(SmbiosHandle, Type, Record, ProducerHandle);
}

}  // namespace

EFI_STATUS SmbiosTable::Install(Boot &boot, const std::vector<SmbiosRecord> &records) {
  SmbiosState &state = boot.State<SmbiosState>();
  // The table is stored before the records and the protocol go in, so a second call is refused
  // even if the first one ended in an error.
  if (state.table) return EFI_ALREADY_STARTED;
  state.table = std::make_unique<SmbiosTable>();
  SmbiosTable &table = *state.table;
  table.instance_.Protocol = {SmbiosAdd, SmbiosUpdateString, SmbiosRemove, SmbiosGetNext, 3, 3};
  table.instance_.Owner = &table;
  EFI_STATUS result = EFI_SUCCESS;
  for (const SmbiosRecord &record : records) {
    // A copy, because AddRaw writes the handle it settled on back through the pointer.
    EFI_SMBIOS_HANDLE handle = record.handle;
    if (EFI_ERROR(table.AddRaw(record.Bytes(), &handle))) result = EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status = boot.BootServices()->InstallProtocolInterface(&state.handle, &EFI_SMBIOS_PROTOCOL_GUID,
                                                                    EFI_NATIVE_INTERFACE, table.Protocol());
  // A failed protocol installation outranks a refused record.
  return EFI_ERROR(status) ? status : result;
}

SmbiosTable *SmbiosTable::Of(Boot &boot) { return boot.State<SmbiosState>().table.get(); }

size_t SmbiosTable::StructureSize(const uint8_t *bytes, size_t limit) {
  if (bytes == nullptr || limit < sizeof(EFI_SMBIOS_TABLE_HEADER)) return 0;
  // Byte 1 of the header is the length of the formatted area, header included; the string set
  // starts right after it.
  size_t length = bytes[1];
  // At least the two closing NULs must fit behind the formatted area.
  if (length < sizeof(EFI_SMBIOS_TABLE_HEADER) || length + 2 > limit) return 0;
  size_t at = length;
  if (bytes[at] == 0) return bytes[at + 1] == 0 ? at + 2 : 0;  // no strings: two NULs
  // With length 4 and "AB" as the only string, at moves from 4 to the NUL at 6, then to 7, where
  // the second NUL ends the set: the size is 8. A set still open after 255 strings is refused.
  for (size_t strings = 0; strings < 255; ++strings) {
    size_t start = at;
    // Never further into a string than the PI limit and its NUL.
    while (at < limit && bytes[at] != 0) {
      if (at - start == SMBIOS_STRING_MAX_LENGTH) return 0;
      ++at;
    }
    if (at >= limit) return 0;
    ++at;
    if (at >= limit) return 0;
    if (bytes[at] == 0) return at + 1;
  }
  return 0;
}

bool SmbiosTable::InUse(EFI_SMBIOS_HANDLE handle) const {
  for (const Entry &e : entries_) {
    if (e.handle == handle) return true;
  }
  return false;
}

EFI_STATUS SmbiosTable::AddRaw(const std::vector<uint8_t> &bytes, EFI_SMBIOS_HANDLE *handle) {
  size_t size = StructureSize(bytes.data(), bytes.size());
  if (size == 0) return EFI_INVALID_PARAMETER;
  // No handle pointer means the same as asking for a new handle.
  EFI_SMBIOS_HANDLE wanted = handle != nullptr ? *handle : SMBIOS_HANDLE_PI_RESERVED;
  if (wanted != SMBIOS_HANDLE_PI_RESERVED && InUse(wanted)) return EFI_ALREADY_STARTED;
  if (wanted == SMBIOS_HANDLE_PI_RESERVED) {
    // The lowest free handle is taken: with 0, 1 and 3 in use it is 2. The search ends at 0xFFFE
    // at the latest, since that value is never stored as a handle.
    wanted = 0;
    while (InUse(wanted)) ++wanted;
    if (wanted >= SMBIOS_HANDLE_PI_RESERVED) return EFI_OUT_OF_RESOURCES;
  }
  // Bytes after the structure's end are dropped. The producer stays null unless Add fills it in.
  Entry entry{wanted, nullptr, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))};
  // The header's own handle field is overwritten, low byte first (0x0123 becomes 23 01), so that
  // it agrees with the entry.
  entry.bytes[2] = static_cast<uint8_t>(wanted & 0xFF);
  entry.bytes[3] = static_cast<uint8_t>(wanted >> 8);
  // When entries_ grows, the byte vectors are moved and keep their buffers, so record pointers
  // given out by GetNext stay good.
  entries_.push_back(std::move(entry));
  if (handle != nullptr) *handle = wanted;
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE *handle, const EFI_SMBIOS_TABLE_HEADER *record) {
  if (handle == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  // The record's extent is found by its own string set, within what the
  // PI limits allow (255 strings of at most 64 characters).
  const auto *bytes = reinterpret_cast<const uint8_t *>(record);
  size_t size = StructureSize(bytes, record->Length + 255 * (SMBIOS_STRING_MAX_LENGTH + 1) + 2);
  if (size == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = AddRaw(std::vector<uint8_t>(bytes, bytes + size), handle);
  // AddRaw appends, so on success the last entry is the new one.
  if (!EFI_ERROR(status)) entries_.back().producer = producer;
  return status;
}

EFI_STATUS SmbiosTable::UpdateString(EFI_SMBIOS_HANDLE handle, UINTN number, const CHAR8 *text) {
  auto it = entries_.begin();
  while (it != entries_.end() && it->handle != handle) ++it;
  if (it == entries_.end()) return EFI_INVALID_PARAMETER;
  // Reads at most one character past the limit, enough to tell a string that is too long.
  size_t length = 0;
  while (length <= SMBIOS_STRING_MAX_LENGTH && text[length] != 0) ++length;
  if (length > SMBIOS_STRING_MAX_LENGTH) return EFI_UNSUPPORTED;
  if (length == 0) return EFI_INVALID_PARAMETER;  // a string set cannot hold an empty string
  std::vector<uint8_t> &bytes = it->bytes;
  // Find the string: the set starts after the formatted area.
  size_t at = bytes[1];
  if (number == 0 || bytes[at] == 0) return EFI_NOT_FOUND;
  // To replace string 2 of "A", "BC", at steps over "A" and its NUL to the "B". Only the
  // characters up to the next NUL are then exchanged, so the terminators stay in place.
  for (UINTN n = 1; n < number; ++n) {
    while (bytes[at] != 0) ++at;
    ++at;
    if (bytes[at] == 0) return EFI_NOT_FOUND;  // the set ended first
  }
  size_t end = at;
  while (bytes[end] != 0) ++end;
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), text, text + length);
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::Remove(EFI_SMBIOS_HANDLE handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->handle == handle) {
      entries_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS SmbiosTable::GetNext(EFI_SMBIOS_HANDLE *handle, const EFI_SMBIOS_TYPE *type,
                                EFI_SMBIOS_TABLE_HEADER **record, EFI_HANDLE *producer) {
  if (handle == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  size_t start = 0;
  if (*handle != SMBIOS_HANDLE_PI_RESERVED) {
    size_t i = 0;
    while (i < entries_.size() && entries_[i].handle != *handle) ++i;
    if (i == entries_.size()) {
      *handle = SMBIOS_HANDLE_PI_RESERVED;
      return EFI_NOT_FOUND;
    }
    // The walk goes on by position, so the handle given must still be in the table; one removed
    // meanwhile ends the walk.
    start = i + 1;
  }
  for (size_t i = start; i < entries_.size(); ++i) {
    // The caller gets a pointer into the stored bytes, not a copy, so writing through it changes
    // the table.
    Entry &e = entries_[i];
    if (type != nullptr && e.bytes[0] != *type) continue;
    *handle = e.handle;
    *record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(e.bytes.data());
    if (producer != nullptr) *producer = e.producer;
    return EFI_SUCCESS;
  }
  *handle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

}  // namespace host
