/*
 * Keeps UEFI variables in an ordered list in memory and answers the variable services from it.
 * SetVariable checks the attributes and the size first, then asks the optional write filter, and
 * only then changes the list. After a change to a non-volatile variable it calls onNvChange_ and
 * puts the old list back if that reports failure. List order is also the enumeration order of
 * GetNextVariableName. Volatile and non-volatile variables are counted against separate storage
 * limits.
 */
#include "platform/host/variable_store.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// The authenticated-write bits are listed although such writes are not supported: they then get
// EFI_UNSUPPORTED, while unknown bits get EFI_INVALID_PARAMETER.
constexpr UINT32 kKnownAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 kHardwareErrorAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Length of a NUL-terminated name in characters, bounded by limit (limit when no NUL).
size_t NameLength(const CHAR16 *name, size_t limit) {
  size_t n = 0;
  while (n < limit && name[n] != 0) ++n;
  return n;
}

// Storage charged for a variable: header, name with its NUL, and data. A 4-character name with 3
// data bytes costs kHeaderSize + 10 + 3.
UINT64 Footprint(const Variable &v) {
  return VariableStore::kHeaderSize + (v.name.size() + 1) * sizeof(CHAR16) + v.data.size();
}

}  // namespace

// The result points into variables_, so it must not be kept across a SetVariable or DropVolatile.
const Variable *VariableStore::Find(std::u16string_view name, const EFI_GUID &guid) const {
  // Lengths first: most names differ in length, and many share a GUID.
  for (const auto &v : variables_) {
    if (v.name.size() == name.size() && GuidEquals(v.guid, guid) && v.name == name) return &v;
  }
  return nullptr;
}

// Keeps the order of the remaining variables and does not call onNvChange_, as non-volatile
// content is unchanged.
void VariableStore::DropVolatile() {
  variables_.erase(std::remove_if(variables_.begin(), variables_.end(),
                                  [](const Variable &v) { return (v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0; }),
                   variables_.end());
}

UINT64 VariableStore::Used(bool nonVolatile) const {
  UINT64 used = 0;
  for (const auto &v : variables_) {
    if (((v.attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == nonVolatile) used += Footprint(v);
  }
  return used;
}

EFI_STATUS VariableStore::GetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *dataSize,
                                      VOID *data) const {
  if (name == nullptr || guid == nullptr || dataSize == nullptr) return EFI_INVALID_PARAMETER;
  if (name[0] == 0) return EFI_NOT_FOUND;
  const Variable *v = Find(std::u16string_view(name, NameLength(name, kMaxVariableSize)), *guid);
  if (v == nullptr) return EFI_NOT_FOUND;
  // The size is compared before data is checked for null, so a caller can learn the size by
  // passing 0 and a null buffer. The attributes are given in that case too.
  if (*dataSize < v->data.size()) {
    *dataSize = v->data.size();
    if (attributes != nullptr) *attributes = v->attributes;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, v->data.data(), v->data.size());
  *dataSize = v->data.size();
  if (attributes != nullptr) *attributes = v->attributes;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextVariableName(UINTN *nameSize, CHAR16 *name, EFI_GUID *guid) const {
  if (nameSize == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  // The name passed in must end within the buffer the caller says it has.
  size_t limit = *nameSize / sizeof(CHAR16);
  size_t length = NameLength(name, limit);
  // No NUL within the buffer. A size of 0 or 1 byte ends here as well, since both length and limit
  // are then 0.
  if (length == limit) return EFI_INVALID_PARAMETER;
  size_t next = 0;
  // An empty name starts the walk at the first variable. Otherwise the name and GUID must match a
  // stored variable; if that one was deleted during the walk, the caller has to start again.
  if (length != 0) {
    std::u16string current(name, length);
    auto it = std::find_if(variables_.begin(), variables_.end(),
                           [&](const Variable &v) { return v.name == current && GuidEquals(v.guid, *guid); });
    if (it == variables_.end()) return EFI_INVALID_PARAMETER;
    next = static_cast<size_t>(it - variables_.begin()) + 1;
  }
  if (next >= variables_.size()) return EFI_NOT_FOUND;
  const Variable &v = variables_[next];
  UINTN needed = (v.name.size() + 1) * sizeof(CHAR16);
  // Name and GUID stay untouched here, so the caller can repeat the call with a larger buffer.
  // "Lang" needs (4 + 1) * 2 = 10 bytes.
  if (*nameSize < needed) {
    *nameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, v.name.c_str(), needed);
  *guid = v.guid;
  *nameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::SetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN dataSize,
                                      const VOID *data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  if (dataSize != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  if ((attributes & ~kKnownAttributes) != 0) return EFI_INVALID_PARAMETER;
  if ((attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) !=
      0) {
    return EFI_UNSUPPORTED;
  }
  // UEFI does not allow runtime access without boot-service access.
  if ((attributes & (EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_BOOTSERVICE_ACCESS)) == EFI_VARIABLE_RUNTIME_ACCESS) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0 &&
      (attributes & kHardwareErrorAttributes) != kHardwareErrorAttributes) {
    return EFI_INVALID_PARAMETER;
  }
  size_t nameLength = NameLength(name, kMaxVariableSize);
  std::u16string key(name, nameLength);
  // The append bit describes this one write and is not kept with the variable.
  UINT32 stored = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Two forms delete: no data without the append bit, and attributes that lack boot-service
  // access, which includes attributes of 0.
  bool remove = (dataSize == 0 && !append) || (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0;
  if (!remove && (nameLength + 1) * sizeof(CHAR16) + dataSize > kMaxVariableSize) return EFI_INVALID_PARAMETER;

  if (writeFilter_) {
    // The filter sees the attributes as passed, append bit included, and runs before the lookup,
    // so it is also asked about variables that do not exist. A result other than EFI_SUCCESS, even
    // a warning, stops the write.
    EFI_STATUS status = writeFilter_(key, *guid, attributes, dataSize);
    if (status != EFI_SUCCESS) return status;
  }
  auto it = std::find_if(variables_.begin(), variables_.end(),
                         [&](const Variable &v) { return v.name == key && GuidEquals(v.guid, *guid); });
  // An existing variable keeps its attributes: a write must repeat them, apart from the append
  // bit. Attributes of 0 are let through so that a deletion need not know them.
  if (it != variables_.end() && attributes != 0 && stored != it->attributes) return EFI_INVALID_PARAMETER;
  // A write without access bits is a deletion only; it cannot create.
  if (remove && it == variables_.end()) return attributes != 0 && dataSize != 0 ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;

  // Appending nothing succeeds without creating a variable or calling onNvChange_.
  if (!remove && append && dataSize == 0) return EFI_SUCCESS;
  // An existing variable's own attributes decide, because a deletion may come with attributes of 0
  // and would otherwise look volatile.
  bool nonVolatile = ((it != variables_.end() ? it->attributes : stored) & EFI_VARIABLE_NON_VOLATILE) != 0;
  // A store that cannot be persisted keeps its old content, as flash does
  // when a write fails.
  std::vector<Variable> before;
  if (nonVolatile && onNvChange_) before = variables_;
  if (remove) {
    variables_.erase(it);
  } else {
    const UINT8 *bytes = static_cast<const UINT8 *>(data);
    // The change is made on a copy, so the size and storage checks below can still refuse it with
    // the list unchanged.
    Variable updated = it != variables_.end() ? *it : Variable{key, *guid, stored, {}};
    if (append) {
      updated.data.insert(updated.data.end(), bytes, bytes + dataSize);
    } else {
      updated.data.assign(bytes, bytes + dataSize);
    }
    // The earlier size check saw only the new bytes; after an append the combined data has to fit
    // as well.
    if (append && (nameLength + 1) * sizeof(CHAR16) + updated.data.size() > kMaxVariableSize) {
      return EFI_INVALID_PARAMETER;
    }
    // The old footprint is part of Used and is taken out before the new one is added: with 1000
    // used, growing a variable from 100 to 120 gives 1020.
    UINT64 used = Used(nonVolatile) - (it != variables_.end() ? Footprint(*it) : 0) + Footprint(updated);
    if (used > (nonVolatile ? kNvStorageSize : kVolatileStorageSize)) return EFI_OUT_OF_RESOURCES;
    // Replacing in place keeps the variable's position, so an enumeration under way neither skips
    // nor repeats it.
    if (it != variables_.end()) {
      *it = std::move(updated);
    } else {
      variables_.push_back(std::move(updated));
    }
  }
  if (nonVolatile && onNvChange_ && !onNvChange_()) {
    variables_ = std::move(before);
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryVariableInfo(UINT32 attributes, UINT64 *maximumStorage, UINT64 *remainingStorage,
                                            UINT64 *maximumVariableSize) const {
  if (maximumStorage == nullptr || remainingStorage == nullptr || maximumVariableSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (attributes == 0 || (attributes & ~kKnownAttributes) != 0) return EFI_INVALID_PARAMETER;
  if ((attributes & (EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_BOOTSERVICE_ACCESS)) == EFI_VARIABLE_RUNTIME_ACCESS) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) return EFI_INVALID_PARAMETER;
  if ((attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) !=
      0) {
    return EFI_UNSUPPORTED;
  }
  // Only the non-volatile bit selects which storage is reported. The remaining size is clamped, so
  // a store above its limit gives 0 and not a wrapped-around number.
  bool nonVolatile = (attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  UINT64 total = nonVolatile ? kNvStorageSize : kVolatileStorageSize;
  *maximumStorage = total;
  *remainingStorage = total - std::min(total, Used(nonVolatile));
  *maximumVariableSize = kMaxVariableSize - kHeaderSize;
  return EFI_SUCCESS;
}

}  // namespace host
