// The handle a firmware probe registers its forms with, as a driver's handle
// has it: a vendor device path node of the probe's GUID and the probe's
// EFI_HII_CONFIG_ACCESS_PROTOCOL.
#pragma once

#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/system_table.h"

struct ProbeDevicePath {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};

// Fills *Path with the vendor node of Guid and installs it with *Access on
// a new handle (*Handle). Both records must outlive the handle.
inline EFI_STATUS InstallProbeHandle(EFI_BOOT_SERVICES *bs, const EFI_GUID &guid, ProbeDevicePath *path,
                                     EFI_HII_CONFIG_ACCESS_PROTOCOL *access, EFI_HANDLE *handle) {
  path->Vendor.Header = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {20, 0}};
  path->Vendor.Guid = guid;
  path->End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  return bs->InstallMultipleProtocolInterfaces(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                                               &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, access, nullptr);
}

inline VOID UninstallProbeHandle(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle, ProbeDevicePath *path,
                                 EFI_HII_CONFIG_ACCESS_PROTOCOL *access) {
  bs->UninstallMultipleProtocolInterfaces(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                                          &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, access, nullptr);
}
