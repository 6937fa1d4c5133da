// Parses outside input: package lists exported by the HII database, with the
// IFR of other drivers' formsets. Every package and opcode is checked to lie
// inside its container before it is read; a zero length, or one that runs
// past its container, ends the walk of that container.
#include "driver/defaults/varstore_enumeration.h"

#include "driver/base/bounded_string.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/core/globals.h"
#include "driver/hii/package_list.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/hii_database.h"

namespace {

constexpr UINT64 kParsedFormsetSignature = 0x53464246;    // "FBFS"
constexpr UINT64 kFormsetVarstoreSignature = 0x47545346;  // "FSTG"

constexpr UINTN kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);  // GUID, PackageLength
constexpr UINTN kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINTN kOpHeaderSize = sizeof(EFI_IFR_OP_HEADER);
// EFI_IFR_VARSTORE: header, GUID at 2, VarStoreId at 18, Size at 20, name at 22.
constexpr UINTN kVarstoreGuidOffset = 2;
constexpr UINTN kVarstoreSizeOffset = 20;
constexpr UINTN kVarstoreNameOffset = 22;

// One EFI_IFR_VARSTORE of the formset being parsed.
struct FormsetVarstore {
  UINT64 Signature;  // kFormsetVarstoreSignature
  VarstoreListEntry Link;
  EFI_GUID Guid;
  CHAR16 *Name;
  UINT16 Size;
};

// The package list being parsed: its IFR copy and its varstores.
struct ParsedFormset {
  UINT64 Signature;  // kParsedFormsetSignature
  EFI_HII_HANDLE HiiHandle;
  UINTN IfrLength;
  UINT8 *Ifr;
  VarstoreListEntry Varstores;
};

VOID InitializeList(VarstoreListEntry *head) {
  head->ForwardLink = head;
  head->BackLink = head;
}

VOID InsertTail(VarstoreListEntry *head, VarstoreListEntry *entry) {
  entry->ForwardLink = head;
  entry->BackLink = head->BackLink;
  head->BackLink->ForwardLink = entry;
  head->BackLink = entry;
}

VOID RemoveEntry(VarstoreListEntry *entry) {
  entry->BackLink->ForwardLink = entry->ForwardLink;
  entry->ForwardLink->BackLink = entry->BackLink;
}

UINT32 ReadU32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

// The length of the opcode at Offset of Data (Size bytes), or 0 when no
// whole opcode of at least a header's length lies there.
UINTN OpcodeLength(const UINT8 *data, UINTN size, UINTN offset) {
  if (offset > size || size - offset < kOpHeaderSize) return 0;
  UINTN length = data[offset + 1] & 0x7F;
  if (length < kOpHeaderSize || length > size - offset) return 0;
  return length;
}

// The offset of the first EFI_IFR_FORM_SET opcode in the IFR of a forms
// package (Package, Length bytes, header included), or 0 when there is none.
UINTN FindFormSet(const UINT8 *package, UINTN length) {
  for (UINTN offset = kPackageHeaderSize;;) {
    UINTN opLength = OpcodeLength(package, length, offset);
    if (opLength == 0) return 0;
    if (package[offset] == EFI_IFR_FORM_SET_OP) return offset;
    offset += opLength;
  }
}

// Adds the EFI_IFR_VARSTORE at Op (Length bytes, inside the IFR) to the
// formset's records. FALSE when a record or its name cannot be allocated,
// which ends the walk. A declaration too short for its fields, or whose
// name has no terminator inside the opcode, is passed over.
BOOLEAN AddFormsetVarstore(ParsedFormset *formset, const UINT8 *op, UINTN length) {
  if (length <= kVarstoreNameOffset) return TRUE;
  UINTN nameLength = 0;
  while (kVarstoreNameOffset + nameLength < length && op[kVarstoreNameOffset + nameLength] != 0) ++nameLength;
  if (kVarstoreNameOffset + nameLength == length) return TRUE;

  FormsetVarstore *record = static_cast<FormsetVarstore *>(PoolAllocZero(sizeof(FormsetVarstore)));
  if (record == nullptr) return FALSE;
  record->Name = static_cast<CHAR16 *>(PoolAllocZero((nameLength + 1) * sizeof(CHAR16)));
  if (record->Name == nullptr) {
    PoolFree(record);
    return FALSE;
  }
  record->Signature = kFormsetVarstoreSignature;
  MemCopy(&record->Guid, op + kVarstoreGuidOffset, sizeof(EFI_GUID));
  record->Size = static_cast<UINT16>(op[kVarstoreSizeOffset] | op[kVarstoreSizeOffset + 1] << 8);
  for (UINTN i = 0; i < nameLength; ++i) record->Name[i] = op[kVarstoreNameOffset + i];
  InsertTail(&formset->Varstores, &record->Link);
  return TRUE;
}

// Walks the IFR copy and records its buffer varstores, in IFR order.
VOID CollectVarstores(ParsedFormset *formset) {
  for (UINTN offset = 0;;) {
    UINTN length = OpcodeLength(formset->Ifr, formset->IfrLength, offset);
    if (length == 0) return;
    if (formset->Ifr[offset] == EFI_IFR_VARSTORE_OP && !AddFormsetVarstore(formset, formset->Ifr + offset, length)) {
      return;
    }
    offset += length;
  }
}

// Appends each varstore of the formset that the result does not hold yet.
VOID MergeVarstores(VarstoreListEntry *result, ParsedFormset *formset) {
  for (VarstoreListEntry *e = formset->Varstores.ForwardLink; e != &formset->Varstores; e = e->ForwardLink) {
    FormsetVarstore *record =
        reinterpret_cast<FormsetVarstore *>(reinterpret_cast<UINT8 *>(e) - offsetof(FormsetVarstore, Link));
    BOOLEAN known = FALSE;
    for (VarstoreListEntry *r = result->ForwardLink; r != result && !known; r = r->ForwardLink) {
      VarstoreDescriptor *descriptor = VarstoreDescriptorOf(r);
      known = GuidEquals(descriptor->Guid, record->Guid) && StrEqual(descriptor->Name, record->Name);
    }
    if (known) continue;

    VarstoreDescriptor *descriptor = static_cast<VarstoreDescriptor *>(PoolAllocZero(sizeof(VarstoreDescriptor)));
    if (descriptor == nullptr) continue;
    descriptor->Name =
        static_cast<CHAR16 *>(PoolAllocCopy((StrLength(record->Name) + 1) * sizeof(CHAR16), record->Name));
    if (descriptor->Name == nullptr) {
      PoolFree(descriptor);
      continue;
    }
    descriptor->Signature = kVarstoreDescriptorSignature;
    descriptor->Guid = record->Guid;
    descriptor->Size = record->Size;
    InsertTail(result, &descriptor->Link);
  }
}

VOID FreeParsedFormset(ParsedFormset *formset) {
  while (formset->Varstores.ForwardLink != &formset->Varstores) {
    VarstoreListEntry *e = formset->Varstores.ForwardLink;
    RemoveEntry(e);
    FormsetVarstore *record =
        reinterpret_cast<FormsetVarstore *>(reinterpret_cast<UINT8 *>(e) - offsetof(FormsetVarstore, Link));
    PoolFree(record->Name);
    PoolFree(record);
  }
  PoolFree(formset->Ifr);
  PoolFree(formset);
}

}  // namespace

EFI_STATUS ExtractFormsetIfr(EFI_HII_HANDLE HiiHandle, UINTN *IfrLength, UINT8 **Ifr) {
  if (HiiHandle == nullptr || IfrLength == nullptr || Ifr == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 *raw = nullptr;
  UINTN size = 0;
  UINTN exported = 0;
  EFI_STATUS status = ExportPackageListAlloc(HiiHandle, &raw, &size, &exported);
  if (EFI_ERROR(status)) return status;
  PoolBuffer<UINT8> list(raw);

  // Only bytes both the buffer and the list header cover are read.
  UINTN limit = exported < size ? exported : size;
  if (limit < kListHeaderSize) return EFI_NOT_FOUND;
  UINTN listLength = ReadU32(list.Get() + sizeof(EFI_GUID));
  if (listLength < limit) limit = listLength;

  for (UINTN offset = kListHeaderSize; offset <= limit && limit - offset >= kPackageHeaderSize;) {
    const UINT8 *package = list.Get() + offset;
    UINT32 header = ReadU32(package);
    UINTN length = header & 0x00FFFFFF;
    if (length < kPackageHeaderSize || length > limit - offset) break;
    if ((header >> 24) == EFI_HII_PACKAGE_FORMS) {
      UINTN formSet = FindFormSet(package, length);
      if (formSet != 0) {
        UINT8 *copy = static_cast<UINT8 *>(PoolAllocCopy(length - formSet, package + formSet));
        if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
        *IfrLength = length - formSet;
        *Ifr = copy;
        return EFI_SUCCESS;
      }
    }
    offset += length;
  }
  return EFI_NOT_FOUND;
}

VarstoreListEntry *EnumerateFormsetVarstores() {
  VarstoreListEntry *result = static_cast<VarstoreListEntry *>(PoolAllocZero(sizeof(VarstoreListEntry)));
  if (result == nullptr) return nullptr;
  InitializeList(result);

  PoolBuffer<EFI_HII_HANDLE> handles(ListPackageListHandles(nullptr));
  if (!handles) return result;
  for (EFI_HII_HANDLE *handle = handles.Get(); *handle != nullptr; ++handle) {
    ParsedFormset *formset = static_cast<ParsedFormset *>(PoolAllocZero(sizeof(ParsedFormset)));
    if (formset == nullptr) continue;
    formset->Signature = kParsedFormsetSignature;
    formset->HiiHandle = *handle;
    InitializeList(&formset->Varstores);
    if (ExtractFormsetIfr(*handle, &formset->IfrLength, &formset->Ifr) == EFI_SUCCESS && formset->IfrLength != 0) {
      CollectVarstores(formset);
      MergeVarstores(result, formset);
    }
    FreeParsedFormset(formset);
  }
  return result;
}

VOID FreeVarstoreList(VarstoreListEntry *Head) {
  if (Head == nullptr) return;
  while (Head->ForwardLink != Head) {
    VarstoreListEntry *e = Head->ForwardLink;
    RemoveEntry(e);
    VarstoreDescriptor *descriptor = VarstoreDescriptorOf(e);
    PoolFree(descriptor->Name);
    PoolFree(descriptor);
  }
  PoolFree(Head);
}
