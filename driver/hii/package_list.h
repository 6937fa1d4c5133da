// Registering HII package lists and finding them by package-list GUID.
//
// A package array is a u32 total length in bytes (the u32 included) followed
// directly by one or more HII packages with their standard headers.
#pragma once

#include "uefi/hii/package.h"

// Builds one package list (header with PackageListGuid, the packages of each
// array in argument order, the end package) and registers it with the HII
// database under DeviceHandle (may be null). The arguments after
// DeviceHandle are package arrays (const VOID *) ended by a null pointer.
// Returns the new handle, or null when the arrays hold no packages, the list
// cannot be built or the database refuses it.
EFI_HII_HANDLE AddPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...);

// Remembers that the list of Handle (from AddPackageList) carries Guid, so
// that GetPackageListGuid answers for it without an export. A null Handle,
// or one more list than the start registers, is not remembered.
VOID NoteOwnPackageList(EFI_HII_HANDLE Handle, const EFI_GUID *Guid);

// Every registered package-list handle, or (with a GUID) those whose
// package-list GUID equals it, in listed order, as a null-terminated pool
// array that the caller frees. Null when there are none or on any failure.
EFI_HII_HANDLE *ListPackageListHandles(const EFI_GUID *PackageListGuid);

// The first registered package list under each Lookups[i].Guid (a null
// Guid: the first list of all) in one pass over the registered lists: a
// list's GUID is read once, and lists after the last one needed are not
// read at all. Lists not found get a null Handle. FALSE, with every Handle
// null, when the handles cannot be listed or a GUID cannot be read for want
// of memory (the answer could then be wrong).
struct PackageListLookup {
  const EFI_GUID *Guid;
  EFI_HII_HANDLE Handle;
};
BOOLEAN FindPackageLists(PackageListLookup *Lookups, UINTN Count);

// The first handle ListPackageListHandles would list, or null.
EFI_HII_HANDLE FindPackageList(const EFI_GUID *PackageListGuid);

// Exports the package list of HiiHandle into a new pool buffer *List that the
// caller frees. *Size is the size the database asked for, *Exported what it
// reported for the export itself (read no further than the smaller).
//   EFI_NOT_READY          no HII database
//   EFI_NOT_FOUND          the size query answered success without a size
//   EFI_OUT_OF_RESOURCES   no buffer could be had
//   other                  the failure of either call (nothing is returned)
EFI_STATUS ExportPackageListAlloc(EFI_HII_HANDLE HiiHandle, UINT8 **List, UINTN *Size, UINTN *Exported);

// The package-list GUID of HiiHandle: for a list this driver registered,
// the GUID it registered it under; for any other, from its exported list.
// Returns the status of the export (EFI_OUT_OF_RESOURCES when no buffer can be
// had; EFI_NOT_FOUND when the export is too short to hold a list header).
EFI_STATUS GetPackageListGuid(EFI_HII_HANDLE HiiHandle, EFI_GUID *Guid);
