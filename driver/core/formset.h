// The driver's four formsets and the record kept for each of them.
#pragma once

#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/device_path.h"

constexpr UINTN kFormsetCount = 4;

// One row of the static formset table: the formset GUID (also the package
// list GUID and the vendor GUID of its device path) and its forms array.
struct FormsetEntry {
  EFI_GUID Guid;
  const UINT8 *FormPackages;
};

// Rows in registration order: UEFI Drivers, Advanced, Security, Main.
extern const FormsetEntry kFormsetEntries[kFormsetCount];

constexpr UINT64 kFormsetPrivateSignature = 0x49534D53;  // "SMSI"

struct FormsetPrivate {
  UINT64 Signature;
  EFI_HANDLE DriverHandle;
  EFI_HII_HANDLE HiiHandle;
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_GUID FormsetGuid;
};

#pragma pack(push, 1)
// The vendor device path on each formset's driver handle.
struct FormsetVendorDevicePath {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(FormsetVendorDevicePath) == 24);

extern const FormsetVendorDevicePath kFormsetDevicePathTemplate;

// Returns the HII handle of the formset whose GUID equals FormsetGuid in all
// 16 bytes, null when none does (or when that formset failed to register).
EFI_HII_HANDLE EFIAPI GetFormsetHiiHandle(const EFI_GUID *FormsetGuid);

// Formset GUIDs; each is also its package list GUID.
constexpr EFI_GUID kMainFormsetGuid = {0x4d2b0b66, 0x3c1e, 0x4115, {0xb8, 0x10, 0x30, 0xef, 0x86, 0x69, 0xeb, 0x08}};
constexpr EFI_GUID kSecurityFormsetGuid = {
    0xd6e5d4dd, 0x1537, 0x4680, {0xb8, 0x04, 0x67, 0x6f, 0xb7, 0xe3, 0x6d, 0xb5}};
constexpr EFI_GUID kAdvancedFormsetGuid = {
    0x61f90f18, 0x922d, 0x4f5a, {0xba, 0x21, 0x5d, 0x11, 0xed, 0x8d, 0xd1, 0xd5}};
constexpr EFI_GUID kUefiDriversFormsetGuid = {
    0x23d6d0fe, 0x1f6f, 0x4260, {0x8a, 0xe2, 0x5e, 0x97, 0xbf, 0x09, 0xb0, 0xc9}};

// The strings-only package list that code takes its texts from.
constexpr EFI_GUID kStringsPackageListGuid = {
    0xa0a3fec9, 0xfe9d, 0x4ce7, {0x8d, 0xb4, 0x9c, 0x54, 0xf3, 0xf1, 0x9e, 0x5a}};
