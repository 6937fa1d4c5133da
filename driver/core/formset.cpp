/*
 * Holds the constant data from which start-up builds the formset records, and looks up a formset's
 * HII handle by comparing GUIDs over those records.
 */
#include "driver/core/formset.h"

#include "driver/core/globals.h"

const FormsetEntry kFormsetEntries[kFormsetCount] = {
    {kUefiDriversFormsetGuid, kUefiDriversForms},
    {kAdvancedFormsetGuid, kAdvancedForms},
    {kSecurityFormsetGuid, kSecurityForms},
    {kMainFormsetGuid, kMainForms},
};

// Lengths are stored low byte first: 20 for the vendor node and 4 for the end node, 24 together.
// RegisterFormsets replaces the zero GUID in each copy.
const FormsetVendorDevicePath kFormsetDevicePathTemplate = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};

EFI_HII_HANDLE EFIAPI GetFormsetHiiHandle(const EFI_GUID *FormsetGuid) {
  if (FormsetGuid == nullptr || gDriver.Formsets == nullptr) return nullptr;
  for (UINTN i = 0; i < kFormsetCount; ++i) {
    if (GuidEquals(gDriver.Formsets[i].FormsetGuid, *FormsetGuid)) return gDriver.Formsets[i].HiiHandle;
  }
  return nullptr;
}
