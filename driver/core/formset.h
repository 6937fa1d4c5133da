// The driver's four formsets and the record kept for each of them.
#pragma once

#include "driver/content/form_packages.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"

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
