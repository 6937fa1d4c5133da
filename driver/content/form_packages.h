// The four form package arrays, generated at build time from the formset
// descriptions in driver/content/forms/ (tools/forms/formsc.py).
//
// Layout of each array: a UINT32 total length in bytes (itself included),
// followed directly by one HII forms package (type 0x02) with its 4-byte
// package header and the formset's IFR: FORM_SET with one class GUID, the
// class and subclass GUID opcodes, default stores 0 and 1, the varstores, the
// forms, and the END of the formset.
//
// For each formset NAME (UefiDrivers, Advanced, Security, Main) the generated
// header declares:
//   kNAMEFormsetGuid   the formset GUID (also package-list and vendor GUID)
//   kNAMEFormsetTitle  the string id of its title
//   kNAMEFormsSize     the array length, equal to its leading UINT32
//   kNAMEForms         the array
#pragma once

#include "uefi/hii/ifr.h"

#include "content/form_packages_table.h"

// One formset's package array and GUID.
struct FormPackage {
  const EFI_GUID *FormsetGuid;
  const UINT8 *Array;
  UINT32 Size;
};

// The four formsets in registration order: UEFI Drivers, Advanced, Security,
// Main.
inline constexpr FormPackage kFormPackages[] = {
    {&kUefiDriversFormsetGuid, kUefiDriversForms, kUefiDriversFormsSize},
    {&kAdvancedFormsetGuid, kAdvancedForms, kAdvancedFormsSize},
    {&kSecurityFormsetGuid, kSecurityForms, kSecurityFormsSize},
    {&kMainFormsetGuid, kMainForms, kMainFormsSize},
};
