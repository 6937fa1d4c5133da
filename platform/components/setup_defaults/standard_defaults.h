// The standard defaults (default store 0) that formsets give the questions
// of one buffer varstore.
#pragma once

#include "platform/components/setup_defaults/forms_snapshot.h"

namespace platform {

// Writes onto Data (Size bytes, the variable's current bytes) the standard
// default of every question that the formsets of Snapshot bind to the
// varstore Guid / Name: a checkbox's default flag (set or clear), a one-of
// option marked default, an EFI_IFR_DEFAULT opcode of default store 0 (it
// wins over option flags), an ordered list's options in their order. Where
// the form marks none, what a browser's F9 gives: a one-of's first option, a
// numeric's minimum. Questions under "disable if true" keep their bytes, as
// F9 leaves them. With FormsetGuid only that formset's questions count.
// Bytes no default covers, and defaults that would fall outside Data, are
// left alone.
VOID ApplyStandardDefaults(const FormsSnapshot &Snapshot, const EFI_GUID *FormsetGuid, const EFI_GUID &Guid,
                           const CHAR16 *Name, UINT8 *Data, UINTN Size);

// One varstore for ApplyStandardDefaultsToEach.
struct DefaultsTarget {
  EFI_GUID Guid;
  const CHAR16 *Name;
  UINT8 *Data;
  UINTN Size;
  UINTN IdsInFormset;  // the walk's own
};

// ApplyStandardDefaults for every target at once, in one walk of the forms.
// EFI_OUT_OF_RESOURCES (nothing written) when its table of the formsets'
// varstore ids cannot be had.
EFI_STATUS ApplyStandardDefaultsToEach(const FormsSnapshot &Snapshot, const EFI_GUID *FormsetGuid,
                                       DefaultsTarget *Targets, UINTN Count);

// The walk's table of the varstore ids a formset gives each target: room
// for kDefaultsStoreIdsPerTarget entries a target (more ids of one
// varstore in one formset are passed over).
constexpr UINTN kDefaultsStoreIdsPerTarget = 16;
struct DefaultsStoreId {
  UINT16 StoreId;
  UINTN Target;
};

// The defaults the formsets of Snapshot declare, for every target at once,
// as a machine's first contents: as ApplyStandardDefaultsToEach, but
// without what a browser supplies where the forms declare none (the first
// option, the minimum), and whatever the conditions around the questions.
// StoreIds is the caller's table of Count * kDefaultsStoreIdsPerTarget
// entries, so nothing comes from the pool.
VOID ApplyDeclaredDefaultsToEach(const FormsSnapshot &Snapshot, DefaultsTarget *Targets, UINTN Count,
                                 DefaultsStoreId *StoreIds);

}  // namespace platform
