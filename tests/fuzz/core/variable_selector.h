// The variable a fuzz input's selector byte names: one of a target's flag
// variables, or past them one of the setting varstores.
#pragma once

#include <cstddef>

#include "driver/content/setup_variables.h"

namespace fuzz_support {

struct SelectedVariable {
  size_t Index;  // below the flag count: a flag variable; else kSetupVarstores[Index - flag count]
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};

// Flags: rows with Name and Guid.
template <class Row, size_t FlagCount>
SelectedVariable SelectVariable(const Row (&flags)[FlagCount], UINT8 selector) {
  size_t index = selector % (FlagCount + kSetupVarstoreCount);
  if (index < FlagCount) return {index, flags[index].Name, flags[index].Guid};
  const SetupVarstore &store = kSetupVarstores[index - FlagCount];
  return {index, store.Name, store.Guid};
}

}  // namespace fuzz_support
