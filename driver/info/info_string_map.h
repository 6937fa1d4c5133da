// The information string map: where the line of each information id lives
// (the package list of a formset, and a string id in it).
#pragma once

#include "uefi/hii/package.h"

// Information ids 0 to 108 have a line; the locator accepts ids up to
// kInfoIdLimit and reports the others as not found.
constexpr UINTN kInfoStringCount = 109;
constexpr UINT32 kInfoIdLimit = 114;

struct InfoStringRow {
  UINT8 Id;
  const EFI_GUID *Formset;  // the package list whose copy is meant; null: any
  EFI_STRING_ID StringId;
};

// Row n holds information id n.
struct InfoStringMap {
  InfoStringRow Rows[kInfoStringCount];
};
extern const InfoStringMap kInfoStringMap;

// The slot of InfoStringLocatorProtocol.
//   EFI_INVALID_PARAMETER  HiiHandle or StringId null, Id above kInfoIdLimit
//   EFI_NOT_FOUND          no row for Id, or no package list registered under
//                          its formset GUID (nothing written)
//   EFI_SUCCESS            *HiiHandle: the first such package list; *StringId
EFI_STATUS EFIAPI LocateInfoString(UINT32 Id, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId);

// Finds the package lists the map names once, and has LocateInfoString
// answer from them until ForgetInfoLists: every line of a fill looks up one
// of the same few lists. Without memory to find them, LocateInfoString goes
// on looking each line up.
VOID FindInfoLists();
VOID ForgetInfoLists();
