// The host HII database: package lists as drivers registered them, and the
// string operations over their string packages.
//
// Package lists come from any driver: NewPackageList checks the list header,
// every package length, the end package, and the contents of forms and
// string packages before anything is kept, and refuses a list whose GUID a
// registered list has (EFI_INVALID_PARAMETER). A refused list leaves nothing.
//
// Export order (as firmware exports): GUID packages, forms, keyboard
// layouts, strings, fonts, images, simple fonts, the device path, animations,
// other types; each type in registration order; then the end package. A
// list registered with a driver handle that carries a device path exports a
// device-path package holding it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/hii/ifr_formset.h"
#include "platform/host/hii/string_package.h"
#include "uefi/hii/package.h"
#include "uefi/protocol/device_path.h"

namespace host {

struct PackageListRecord {
  EFI_HII_HANDLE Handle = nullptr;
  EFI_GUID Guid{};
  EFI_HANDLE DriverHandle = nullptr;
  std::vector<std::vector<UINT8>> Packages;  // whole packages, registration order, no end package
  std::vector<UINT8> DevicePath;             // the driver handle's device path, end node included
  // Parsed string packages, in package order, and the index in Packages of
  // each; SetString and NewString change them, other changes drop them.
  // A changed model marks its package stale: the package bytes are built
  // again from the model once, when they are next needed (an export, an
  // update of the list), not at every string set.
  mutable std::shared_ptr<std::vector<StringPackageModel>> StringCache;
  mutable std::vector<size_t> StringCacheIndex;
  mutable std::vector<bool> StringCacheStale;
  // GetLanguages' answer, kept with the parsed packages.
  mutable std::string LanguageList;
  // The exported bytes; rebuilt after any change.
  mutable std::shared_ptr<const std::vector<UINT8>> ExportCache;
  // Drops both caches: called by every change to Packages.
  void Changed() {
    StringCache.reset();
    ExportCache.reset();
  }
};

// Checks a package list and splits it into its packages (end package left
// out). EFI_INVALID_PARAMETER for any malformation.
EFI_STATUS SplitPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, std::vector<std::vector<UINT8>> &packages);

// Size of a device path up to and including its end node; 0 when a node is
// malformed or no end node comes within `limit` bytes.
size_t DevicePathSize(const VOID *devicePath, size_t limit = 0x10000);

class HiiDatabase {
 public:
  // `devicePath` is the driver handle's device path (empty without one).
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driverHandle,
                            std::vector<UINT8> devicePath, EFI_HII_HANDLE *handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  // Replaces the packages of each type (and GUID, for GUID packages) that
  // the new list carries, keeping the others.
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list);
  EFI_STATUS ListPackageLists(UINT8 packageType, const EFI_GUID *packageGuid, UINTN *bufferLength,
                              EFI_HII_HANDLE *handles) const;
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN *bufferSize, EFI_HII_PACKAGE_LIST_HEADER *buffer) const;
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driverHandle) const;

  // String protocol operations (statuses as the protocol returns them).
  EFI_STATUS GetString(const CHAR8 *language, EFI_HII_HANDLE handle, EFI_STRING_ID id, CHAR16 *string,
                       UINTN *stringSize) const;
  EFI_STATUS SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8 *language, const CHAR16 *string);
  EFI_STATUS NewString(EFI_HII_HANDLE handle, EFI_STRING_ID *id, const CHAR8 *language, const CHAR16 *string);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE handle, CHAR8 *languages, UINTN *languagesSize) const;

  // Host-side access.
  const PackageListRecord *Find(EFI_HII_HANDLE handle) const;
  const std::vector<std::unique_ptr<PackageListRecord>> &Lists() const { return lists_; }
  // The exported bytes, cached until the list changes (the reference lasts
  // as long as the cache).
  const std::vector<UINT8> &ExportBytes(const PackageListRecord &record) const;
  std::vector<std::string> Languages(const PackageListRecord &record) const;
  // The text of a string in `language` (exact tag, any case); false when absent.
  bool LookUpString(const PackageListRecord &record, const std::string &language, EFI_STRING_ID id,
                    std::u16string &text) const;
  // The record's string packages, parsed (cached until the list changes).
  const std::vector<StringPackageModel> &StringModels(const PackageListRecord &record) const;
  // The formsets of the record's forms packages.
  std::vector<IfrFormset> Formsets(const PackageListRecord &record) const;

 private:
  PackageListRecord *FindMutable(EFI_HII_HANDLE handle);
  // Builds the stale string packages of the record from their models.
  void WriteStaleStringPackages(const PackageListRecord &record) const;
  std::vector<UINT8> BuildExport(const PackageListRecord &record) const;

  std::vector<std::unique_ptr<PackageListRecord>> lists_;
  uintptr_t nextHandle_ = 0x4000;
};

}  // namespace host
