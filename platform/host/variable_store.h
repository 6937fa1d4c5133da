// Host emulation of UEFI variable services.
//
// The store belongs to a Machine and outlives boots: non-volatile variables
// stay (and are written to the machine's NV file after every change),
// volatile ones are dropped when the next boot starts. The methods have the
// semantics of the runtime services of the same names, as firmware has them:
//   - GetVariable returns the attributes whenever the pointer is non-null,
//     also with EFI_BUFFER_TOO_SMALL, which comes with the needed size;
//   - SetVariable deletes with a size of 0 (without APPEND_WRITE) or with
//     attributes 0; RUNTIME_ACCESS without BOOTSERVICE_ACCESS, unknown bits
//     and a hardware error record without NV+BS+RT are EFI_INVALID_PARAMETER;
//     authenticated writes are EFI_UNSUPPORTED (not emulated); an existing
//     variable keeps its attributes: a write with other non-zero attributes
//     is EFI_INVALID_PARAMETER; deleting what does not exist is EFI_NOT_FOUND;
//   - GetNextVariableName walks in creation order.
// Storage is bounded (kNvStorageSize, kVolatileStorageSize, kMaxVariableSize)
// so that "full" can be reached; QueryVariableInfo reports those figures.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/system_table.h"

namespace host {

struct Variable {
  std::u16string name;
  EFI_GUID guid;
  UINT32 attributes;
  std::vector<UINT8> data;
};

class VariableStore {
 public:
  static constexpr UINT64 kNvStorageSize = 128 * 1024;
  static constexpr UINT64 kVolatileStorageSize = 64 * 1024;
  // Name (with its terminator) and data of one variable together.
  static constexpr UINT64 kMaxVariableSize = 32 * 1024;
  // Per-variable bookkeeping counted against the storage, as a flash store's header.
  static constexpr UINT64 kHeaderSize = 60;

  EFI_STATUS GetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *dataSize,
                         VOID *data) const;
  EFI_STATUS GetNextVariableName(UINTN *nameSize, CHAR16 *name, EFI_GUID *guid) const;
  EFI_STATUS SetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN dataSize, const VOID *data);
  EFI_STATUS QueryVariableInfo(UINT32 attributes, UINT64 *maximumStorage, UINT64 *remainingStorage,
                               UINT64 *maximumVariableSize) const;

  // Lets a test make chosen writes fail as flash or a locked variable
  // would: called for every SetVariable that passed the argument checks;
  // a status other than EFI_SUCCESS is returned and nothing changes.
  using WriteFilter =
      std::function<EFI_STATUS(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes, UINTN dataSize)>;
  void SetWriteFilter(WriteFilter filter) { writeFilter_ = std::move(filter); }

  // Host-side access.
  const std::vector<Variable> &All() const { return variables_; }
  const Variable *Find(std::u16string_view name, const EFI_GUID &guid) const;
  // Replaces the whole content (used when the NV file is loaded).
  void Assign(std::vector<Variable> variables) { variables_ = std::move(variables); }
  void DropVolatile();
  // Called after every change of a non-volatile variable; the machine
  // persists the store from here. A failure to persist is reported by
  // returning false, and SetVariable then answers EFI_DEVICE_ERROR.
  void SetNvChangeHandler(std::function<bool()> handler) { onNvChange_ = std::move(handler); }

 private:
  UINT64 Used(bool nonVolatile) const;
  std::vector<Variable> variables_;
  std::function<bool()> onNvChange_;
  WriteFilter writeFilter_;
};

}  // namespace host
