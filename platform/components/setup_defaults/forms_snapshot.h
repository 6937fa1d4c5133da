// A copy of every package list of the HII database, and a walk over the IFR
// of their forms packages. Parses outside input (other drivers' IFR): every
// package and opcode is checked to lie inside its container before it is
// read; a zero length, or one that runs past its container, ends the walk of
// that container.
#pragma once

#include "uefi/system_table.h"

namespace platform {

struct ExportedPackageList {
  UINT8 *Data;
  UINTN Size;  // bytes of Data that hold the list
};

struct FormsSnapshot {
  EFI_BOOT_SERVICES *BootServices;
  ExportedPackageList *Lists;
  UINTN Count;
};

// Exports every package list of the database into Snapshot (zeroed first).
// Lists that cannot be exported are left out; EFI_OUT_OF_RESOURCES when a
// buffer cannot be had (nothing is kept then); EFI_NOT_FOUND without a
// database. Release with FreeFormsSnapshot.
EFI_STATUS TakeFormsSnapshot(EFI_BOOT_SERVICES *BootServices, FormsSnapshot *Snapshot);
VOID FreeFormsSnapshot(FormsSnapshot *Snapshot);

// One opcode met by the walk. Op[0 .. Length) lies inside its package.
struct IfrOpcode {
  const EFI_GUID *Formset;  // the formset it belongs to; null before the first EFI_IFR_FORM_SET
  const UINT8 *Op;
  UINTN Length;
  UINTN Depth;  // scopes open around it
};

// The IFR of the forms package that starts at Package (Length bytes, header
// included) as a walk: Next gives the opcodes in order and FALSE at the end.
class IfrWalk {
 public:
  IfrWalk(const UINT8 *package, UINTN length) : package_(package), length_(length), offset_(4) {}
  BOOLEAN Next(IfrOpcode *opcode);

 private:
  const UINT8 *package_;
  UINTN length_;
  UINTN offset_;
  UINTN depth_ = 0;
  BOOLEAN hasFormset_ = FALSE;
  EFI_GUID formset_{};
};

// The start and length of the next forms package of a list at or after
// *Offset (advanced past it). FALSE when there is none.
BOOLEAN NextFormsPackage(const ExportedPackageList &List, UINTN *Offset, const UINT8 **Package, UINTN *Length);

// Calls Visit(const IfrOpcode &) for every opcode of every forms package of
// the snapshot, in order, until it returns FALSE. FALSE when Visit stopped it.
template <typename Visitor>
BOOLEAN ForEachOpcode(const FormsSnapshot &Snapshot, Visitor &&Visit) {
  for (UINTN i = 0; i < Snapshot.Count; ++i) {
    UINTN offset = 0;
    const UINT8 *package = nullptr;
    UINTN length = 0;
    while (NextFormsPackage(Snapshot.Lists[i], &offset, &package, &length)) {
      IfrWalk walk(package, length);
      IfrOpcode opcode;
      while (walk.Next(&opcode)) {
        if (!Visit(opcode)) return FALSE;
      }
    }
  }
  return TRUE;
}

// An EFI_IFR_VARSTORE declaration read from its opcode.
struct VarstoreDeclaration {
  EFI_GUID Guid;
  UINT16 Id;
  UINT16 Size;
  const UINT8 *Name;  // ASCII, NameLength bytes, inside the opcode
  UINTN NameLength;
};

// TRUE when Opcode is an EFI_IFR_VARSTORE with all its fields and a name
// terminated inside the opcode.
BOOLEAN ReadVarstoreDeclaration(const IfrOpcode &Opcode, VarstoreDeclaration *Declaration);

// TRUE when the ASCII name (Length bytes) equals the UCS-2 Name.
BOOLEAN AsciiNameEquals(const UINT8 *Ascii, UINTN Length, const CHAR16 *Name);

}  // namespace platform
