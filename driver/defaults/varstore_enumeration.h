// The buffer varstores that the formsets in the HII database declare: this
// driver's and every other driver's.
#pragma once

#include "uefi/hii/package.h"

// A doubly linked list node; a list head is a node whose links point to
// itself when the list is empty.
struct VarstoreListEntry {
  VarstoreListEntry *ForwardLink;
  VarstoreListEntry *BackLink;
};
static_assert(sizeof(VarstoreListEntry) == 16);

constexpr UINT64 kVarstoreDescriptorSignature = 0x47545356;  // "VSTG"

// One distinct buffer varstore (name and GUID), in the order first met.
struct VarstoreDescriptor {
  UINT64 Signature;  // kVarstoreDescriptorSignature
  VarstoreListEntry Link;
  EFI_GUID Guid;
  CHAR16 *Name;  // own pool copy, NUL-terminated
  UINT16 Size;   // as the first declaration met gives it
};
static_assert(offsetof(VarstoreDescriptor, Link) == 8);
static_assert(offsetof(VarstoreDescriptor, Guid) == 24);
static_assert(offsetof(VarstoreDescriptor, Name) == 40);
static_assert(offsetof(VarstoreDescriptor, Size) == 48);

// The record whose Link is Entry.
inline VarstoreDescriptor *VarstoreDescriptorOf(VarstoreListEntry *Entry) {
  return reinterpret_cast<VarstoreDescriptor *>(reinterpret_cast<UINT8 *>(Entry) - offsetof(VarstoreDescriptor, Link));
}

// Exports the package list HiiHandle and copies the IFR of its formsets: from
// the first EFI_IFR_FORM_SET opcode of the first forms package that has one
// to the end of that package. The copy (*IfrLength bytes) is the caller's.
//   EFI_INVALID_PARAMETER  a null argument
//   EFI_NOT_FOUND          no forms package of the list holds a formset
//   EFI_OUT_OF_RESOURCES   no buffer for the export or the copy
//   other                  the export's own failure
EFI_STATUS ExtractFormsetIfr(EFI_HII_HANDLE HiiHandle, UINTN *IfrLength, UINT8 **Ifr);

// One VarstoreDescriptor per distinct EFI_IFR_VARSTORE (name and GUID) of the
// formsets of every package list in the database, in the order first met.
// The caller owns the head, the records and their names: FreeVarstoreList.
// Null only when the head cannot be allocated; after other allocation
// failures the list may lack entries.
VarstoreListEntry *EnumerateFormsetVarstores();

// Frees every record of the list, its name and the head. Null is ignored.
VOID FreeVarstoreList(VarstoreListEntry *Head);
