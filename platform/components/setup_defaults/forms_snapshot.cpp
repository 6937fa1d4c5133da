#include "platform/components/setup_defaults/forms_snapshot.h"

#include "platform/components/support/memory.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/hii_database.h"

namespace platform {
namespace {

constexpr UINTN kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);

// Assembles the value byte by byte, lowest first, so p needs no alignment: 14 00 00 02 gives
// 0x02000014.
UINT32 ReadU32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

// Exports one list into a new buffer; FALSE when the export fails or the
// buffer cannot be had (*OutOfMemory tells which).
BOOLEAN ExportList(EFI_BOOT_SERVICES *bs, EFI_HII_DATABASE_PROTOCOL *database, EFI_HII_HANDLE handle,
                   ExportedPackageList *list, BOOLEAN *outOfMemory) {
  UINTN size = 0;
  if (database->ExportPackageLists(database, handle, &size, nullptr) != EFI_BUFFER_TOO_SMALL || size == 0) {
    return FALSE;
  }
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroed(bs, size));
  if (data == nullptr) {
    *outOfMemory = TRUE;
    return FALSE;
  }
  UINTN exported = size;
  if (EFI_ERROR(database->ExportPackageLists(database, handle, &exported,
                                             reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(data)))) {
    bs->FreePool(data);
    return FALSE;
  }
  // Keeps the smallest of the allocated size, the exported size and the length that the list
  // header declares after its GUID: 100, 100 and 80 give 80.
  UINTN limit = exported < size ? exported : size;
  if (limit >= kListHeaderSize) {
    UINTN declared = ReadU32(data + sizeof(EFI_GUID));
    if (declared < limit) limit = declared;
  }
  list->Data = data;
  list->Size = limit;
  return TRUE;
}

}  // namespace

EFI_STATUS TakeFormsSnapshot(EFI_BOOT_SERVICES *BootServices, FormsSnapshot *Snapshot) {
  if (BootServices == nullptr || Snapshot == nullptr) return EFI_INVALID_PARAMETER;
  ZeroBytes(Snapshot, sizeof(*Snapshot));
  Snapshot->BootServices = BootServices;
  VOID *protocol = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &protocol)) ||
      protocol == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HII_DATABASE_PROTOCOL *database = static_cast<EFI_HII_DATABASE_PROTOCOL *>(protocol);

  UINTN size = 0;
  EFI_STATUS status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr);
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;  // an empty database
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_SUCCESS;
  UINTN count = size / sizeof(EFI_HII_HANDLE);
  if (count == 0) return EFI_SUCCESS;
  EFI_HII_HANDLE *handles = static_cast<EFI_HII_HANDLE *>(AllocateZeroed(BootServices, count * sizeof(EFI_HII_HANDLE)));
  if (handles == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN listed = count * sizeof(EFI_HII_HANDLE);
  status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &listed, handles);
  if (EFI_ERROR(status)) {
    BootServices->FreePool(handles);
    return status;
  }
  if (listed / sizeof(EFI_HII_HANDLE) < count) count = listed / sizeof(EFI_HII_HANDLE);

  Snapshot->Lists =
      static_cast<ExportedPackageList *>(AllocateZeroed(BootServices, (count + 1) * sizeof(ExportedPackageList)));
  if (Snapshot->Lists == nullptr) {
    BootServices->FreePool(handles);
    return EFI_OUT_OF_RESOURCES;
  }
  BOOLEAN outOfMemory = FALSE;
  for (UINTN i = 0; i < count && !outOfMemory; ++i) {
    if (handles[i] == nullptr) continue;
    if (ExportList(BootServices, database, handles[i], &Snapshot->Lists[Snapshot->Count], &outOfMemory)) {
      ++Snapshot->Count;
    }
  }
  BootServices->FreePool(handles);
  if (outOfMemory) {
    FreeFormsSnapshot(Snapshot);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

VOID FreeFormsSnapshot(FormsSnapshot *Snapshot) {
  if (Snapshot == nullptr || Snapshot->BootServices == nullptr) return;
  if (Snapshot->Lists != nullptr) {
    for (UINTN i = 0; i < Snapshot->Count; ++i) FreeIfSet(Snapshot->BootServices, Snapshot->Lists[i].Data);
    Snapshot->BootServices->FreePool(Snapshot->Lists);
  }
  Snapshot->Lists = nullptr;
  Snapshot->Count = 0;
}

BOOLEAN NextFormsPackage(const ExportedPackageList &List, UINTN *Offset, const UINT8 **Package, UINTN *Length) {
  UINTN offset = *Offset < kListHeaderSize ? kListHeaderSize : *Offset;
  while (offset <= List.Size && List.Size - offset >= kPackageHeaderSize) {
    UINT32 header = ReadU32(List.Data + offset);
    // The low 24 bits are the length, header included, and the top 8 the type: 0x02000014 is a
    // 20-byte package of type 2.
    UINTN length = header & 0x00FFFFFF;
    if (length < kPackageHeaderSize || length > List.Size - offset) break;
    UINTN start = offset;
    offset += length;
    if ((header >> 24) == EFI_HII_PACKAGE_FORMS) {
      *Offset = offset;
      *Package = List.Data + start;
      *Length = length;
      return TRUE;
    }
  }
  *Offset = List.Size;
  return FALSE;
}

BOOLEAN IfrWalk::Next(IfrOpcode *opcode) {
  if (offset_ > length_ || length_ - offset_ < sizeof(EFI_IFR_OP_HEADER)) return FALSE;
  const UINT8 *op = package_ + offset_;
  // The low 7 bits are the length and the top bit says that the opcode opens a scope: 0x8E is 14
  // bytes with a scope.
  UINTN length = op[1] & 0x7F;
  if (length < sizeof(EFI_IFR_OP_HEADER) || length > length_ - offset_) {
    offset_ = length_;
    return FALSE;
  }
  if (op[0] == EFI_IFR_FORM_SET_OP && length >= 2 + sizeof(EFI_GUID)) {
    CopyBytes(&formset_, op + 2, sizeof(EFI_GUID));
    hasFormset_ = TRUE;
  }
  // END lowers the depth before it is reported and an opener raises it afterwards, so both show
  // the same depth: a scoped opcode at depth 0 has its contents at 1 and its END at 0.
  if (op[0] == EFI_IFR_END_OP && depth_ > 0) --depth_;
  // Points at the walk's own copy, which the next form set overwrites and which ends with the
  // walk.
  opcode->Formset = hasFormset_ ? &formset_ : nullptr;
  opcode->Op = op;
  opcode->Length = length;
  opcode->Depth = depth_;
  if ((op[1] & 0x80) != 0) ++depth_;
  offset_ += length;
  return TRUE;
}

BOOLEAN ReadVarstoreDeclaration(const IfrOpcode &Opcode, VarstoreDeclaration *Declaration) {
  // Header, GUID at 2, VarStoreId at 18, Size at 20, name from 22.
  constexpr UINTN kNameOffset = 22;
  if (Opcode.Op[0] != EFI_IFR_VARSTORE_OP || Opcode.Length <= kNameOffset) return FALSE;
  UINTN nameLength = 0;
  while (kNameOffset + nameLength < Opcode.Length && Opcode.Op[kNameOffset + nameLength] != 0) ++nameLength;
  // No NUL was found inside the opcode. With Length 28, a five-letter name fills 22 to 26 and its
  // NUL sits at 27.
  if (kNameOffset + nameLength == Opcode.Length) return FALSE;
  CopyBytes(&Declaration->Guid, Opcode.Op + 2, sizeof(EFI_GUID));
  Declaration->Id = static_cast<UINT16>(Opcode.Op[18] | Opcode.Op[19] << 8);
  Declaration->Size = static_cast<UINT16>(Opcode.Op[20] | Opcode.Op[21] << 8);
  Declaration->Name = Opcode.Op + kNameOffset;
  Declaration->NameLength = nameLength;
  return TRUE;
}

// Ascii must hold no zero byte within Length, which ReadVarstoreDeclaration ensures for its names:
// a zero equal to Name's NUL would let the loop read on past the end of Name.
BOOLEAN AsciiNameEquals(const UINT8 *Ascii, UINTN Length, const CHAR16 *Name) {
  for (UINTN i = 0; i < Length; ++i) {
    if (Name[i] != Ascii[i]) return FALSE;  // also stops at Name's NUL
  }
  return Name[Length] == 0 ? TRUE : FALSE;
}

}  // namespace platform
