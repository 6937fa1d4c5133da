// Driver start-up: registers the four formsets and the strings-only package
// list, installs the driver's protocols, writes the start-up flags and arms
// the System Information fill and the end-of-DXE refresh.
#include "driver/core/entry.h"

#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/protocol_notify.h"
#include "driver/base/services.h"
#include "driver/content/string_packages.h"
#include "driver/core/callback.h"
#include "driver/core/config_access.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/setup_flags.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/package_list.h"
#include "driver/info/system_information.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/platform/platform_setup_protocol.h"
#include "uefi/platform/setup_info_ready_protocol.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

// The single definition of the driver's state. The service pointers in it are usable only after
// SetupDriverEntry has stored them.
DriverGlobals gDriver;

namespace {

// Static storage, because the handle database keeps the pointer it is given and not a copy; the
// same holds for the locator below.
const FormsetHandleProtocol kFormsetHandleProtocol = {GetFormsetHiiHandle};
const InfoStringLocatorProtocol kInfoStringLocatorProtocol = {LocateInfoString};
const CHAR8 kPlatformSetupNotifyContext[] = "VoSetup";

// Declared ahead because it and LocatePlatformSetup refer to each other: a failed lookup arms this
// function, and this function repeats the lookup.
VOID EFIAPI OnPlatformSetupInstalled(EFI_EVENT Event, VOID *Context);

// Locates PlatformSetupProtocol; while it is absent a notification for its
// installation stays armed. Only the search is wanted: nothing of the driver
// uses the interface, so it is not kept, and an installation with a null
// interface counts as found (hence LocateProtocol, not LocateInterface).
VOID LocatePlatformSetup() {
  VOID *protocol = nullptr;
  EFI_STATUS status = gServices.BootServices->LocateProtocol(&kPlatformSetupProtocolGuid, nullptr, &protocol);
  if (!EFI_ERROR(status)) return;
  CreateProtocolNotify(&kPlatformSetupProtocolGuid, OnPlatformSetupInstalled,
                       const_cast<CHAR8 *>(kPlatformSetupNotifyContext), nullptr);
}

// The old event stays open when a fresh notification is armed.
VOID EFIAPI OnPlatformSetupInstalled(EFI_EVENT Event, VOID *Context) { LocatePlatformSetup(); }

EFI_STATUS RegisterFormsets() {
  for (UINTN i = 0; i < kFormsetCount; ++i) {
    const FormsetEntry &row = kFormsetEntries[i];
    FormsetPrivate &record = gDriver.Formsets[i];

    PoolBuffer<FormsetVendorDevicePath> devicePath(
        static_cast<FormsetVendorDevicePath *>(PoolAlloc(sizeof(FormsetVendorDevicePath))));
    if (!devicePath) return EFI_OUT_OF_RESOURCES;
    MemCopy(devicePath.Get(), &kFormsetDevicePathTemplate, sizeof(FormsetVendorDevicePath));
    MemCopy(&devicePath.Get()->Vendor.Guid, &row.Guid, sizeof(EFI_GUID));

    record.Signature = kFormsetPrivateSignature;
    record.ConfigAccess.ExtractConfig = SetupExtractConfig;
    record.ConfigAccess.RouteConfig = SetupRouteConfig;
    record.ConfigAccess.Callback = SetupCallback;
    record.FormsetGuid = row.Guid;

    EFI_STATUS status = gServices.BootServices->InstallMultipleProtocolInterfaces(
        &record.DriverHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, devicePath.Get(), &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID,
        &record.ConfigAccess, nullptr);
    // Freed only when the handle database did not take it.
    if (EFI_ERROR(status)) return status;
    devicePath.Release();

    record.HiiHandle = AddPackageList(&row.Guid, record.DriverHandle, kStringPackages, row.FormPackages, nullptr);
    if (record.HiiHandle == nullptr) return EFI_OUT_OF_RESOURCES;
    NoteOwnPackageList(record.HiiHandle, &row.Guid);
  }
  return EFI_SUCCESS;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI SetupDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  MemZero(&gServices, sizeof(gServices));
  MemZero(&gDriver, sizeof(gDriver));
  gServices.ImageHandle = ImageHandle;
  gServices.SystemTable = SystemTable;
  gServices.BootServices = SystemTable->BootServices;
  gServices.RuntimeServices = SystemTable->RuntimeServices;

  EFI_BOOT_SERVICES *bs = gServices.BootServices;
  gServices.HiiString = static_cast<EFI_HII_STRING_PROTOCOL *>(LocateInterface(&EFI_HII_STRING_PROTOCOL_GUID));
  gServices.HiiDatabase = static_cast<EFI_HII_DATABASE_PROTOCOL *>(LocateInterface(&EFI_HII_DATABASE_PROTOCOL_GUID));
  gServices.HiiConfigRouting =
      static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(LocateInterface(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID));
  // Every later step stands on the HII services; without them nothing can
  // be registered.
  if (gServices.HiiString == nullptr || gServices.HiiDatabase == nullptr || gServices.HiiConfigRouting == nullptr) {
    return EFI_NOT_FOUND;
  }

  LocatePlatformSetup();

  EFI_STATUS status;
  gDriver.Formsets = static_cast<FormsetPrivate *>(PoolAllocZero(sizeof(FormsetPrivate) * kFormsetCount));
  if (gDriver.Formsets == nullptr) {
    status = EFI_OUT_OF_RESOURCES;
  } else {
    status = RegisterFormsets();
  }

  gServices.SharedStringsHandle = AddPackageList(&kStringsPackageListGuid, nullptr, kStringPackages, nullptr);
  NoteOwnPackageList(gServices.SharedStringsHandle, &kStringsPackageListGuid);

  EFI_HANDLE serviceHandle = nullptr;
  bs->InstallMultipleProtocolInterfaces(
      &serviceHandle, &kFormsetHandleProtocolGuid, const_cast<FormsetHandleProtocol *>(&kFormsetHandleProtocol),
      &kInfoStringLocatorProtocolGuid, const_cast<InfoStringLocatorProtocol *>(&kInfoStringLocatorProtocol), nullptr);

  InitializeSetupFlags();

  if (EFI_ERROR(status)) return status;

  CreateProtocolNotify(&kSetupInfoReadyProtocolGuid, FillSystemInformation, gDriver.Formsets, nullptr);
  EFI_EVENT endOfDxe = nullptr;
  return bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RefreshPlatformSupport, nullptr,
                           &EFI_END_OF_DXE_EVENT_GROUP_GUID, &endOfDxe);
}
