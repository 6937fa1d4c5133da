// A variable as it was before a fuzz input replaced it, and putting it back
// (or removing it again) after the input, so that every input starts from
// the same store on one boot.
#pragma once

#include <cstdlib>
#include <vector>

#include "uefi/system_table.h"

namespace fuzz_support {

struct SavedVariable {
  bool Present = false;
  UINT32 Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  std::vector<UINT8> Data;
};

inline SavedVariable SaveVariable(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, const EFI_GUID *guid) {
  SavedVariable saved;
  UINTN size = 0;
  if (rt->GetVariable(name, guid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return saved;
  saved.Data.resize(size);
  if (rt->GetVariable(name, guid, &saved.Attributes, &size, saved.Data.data()) != EFI_SUCCESS) abort();
  saved.Present = true;
  return saved;
}

// Deletes first: the input may have left the variable under other attributes.
inline void RestoreVariable(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, const EFI_GUID *guid,
                            const SavedVariable &saved) {
  rt->SetVariable(name, guid, 0, 0, nullptr);
  if (saved.Present) {
    rt->SetVariable(name, guid, saved.Attributes, saved.Data.size(), const_cast<UINT8 *>(saved.Data.data()));
  }
}

}  // namespace fuzz_support
