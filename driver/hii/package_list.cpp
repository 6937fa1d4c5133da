// Reads package lists exported by the HII database (outside input): only the
// bytes the export reported are looked at.
#include "driver/hii/package_list.h"

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/var_args.h"
#include "driver/hii/hii_string.h"
#include "uefi/protocol/hii_database.h"

namespace {

constexpr UINTN kArrayLengthSize = sizeof(UINT32);
// Bytes added around the packages: 20 for the list header (16-byte GUID and u32 length) and 4 for
// the end package, which is a bare package header.
constexpr UINTN kListOverhead = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
// A package header is a 24-bit little-endian length followed by an 8-bit type, so these bytes read
// as length 4, type END.
constexpr UINT8 kEndPackage[4] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};

// The package bytes of an array: its u32 length less the u32 itself. A
// length below 4 counts as no packages.
UINTN PackageBytes(const VOID *array) {
  UINT32 length;
  // The array is untyped bytes, so the length is copied out instead of being read through a UINT32
  // pointer that might be misaligned.
  MemCopy(&length, array, sizeof(length));
  // A length of 24 gives 20 package bytes. Without the comparison a length of 3 would wrap to a
  // huge unsigned value.
  return length > kArrayLengthSize ? length - kArrayLengthSize : 0;
}

// The GUID of a list this driver registered itself: known without an
// export, which on firmware copies the whole list.
BOOLEAN OwnListGuid(EFI_HII_HANDLE handle, EFI_GUID *guid) {
  if (handle == nullptr) return FALSE;
  for (const OwnPackageList &own : gServices.OwnPackageLists) {
    if (own.Handle == handle) {
      *guid = own.Guid;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

EFI_HII_HANDLE AddPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...) {
  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  if (PackageListGuid == nullptr || database == nullptr) return nullptr;

  VA_LIST arrays;
  UINTN sum = 0;
  VA_START(arrays, DeviceHandle);
  for (const VOID *array = VA_ARG(arrays, const VOID *); array != nullptr; array = VA_ARG(arrays, const VOID *)) {
    sum += PackageBytes(array);
  }
  VA_END(arrays);
  if (sum == 0 || sum > 0xFFFFFFFFu - kListOverhead) return nullptr;

  PoolBuffer<UINT8> list(static_cast<UINT8 *>(PoolAllocZero(sum + kListOverhead)));
  if (!list) return nullptr;
  EFI_HII_PACKAGE_LIST_HEADER header;
  header.PackageListGuid = *PackageListGuid;
  header.PackageLength = static_cast<UINT32>(sum + kListOverhead);
  MemCopy(list.Get(), &header, sizeof(header));

  UINT8 *next = list.Get() + sizeof(header);
  VA_START(arrays, DeviceHandle);
  for (const VOID *array = VA_ARG(arrays, const VOID *); array != nullptr; array = VA_ARG(arrays, const VOID *)) {
    UINTN bytes = PackageBytes(array);
    MemCopy(next, static_cast<const UINT8 *>(array) + kArrayLengthSize, bytes);
    next += bytes;
  }
  VA_END(arrays);
  MemCopy(next, kEndPackage, sizeof(kEndPackage));

  // The database keeps its own copy of the list.
  EFI_HII_HANDLE handle = nullptr;
  EFI_STATUS status = database->NewPackageList(
      database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.Get()), DeviceHandle, &handle);
  return EFI_ERROR(status) ? nullptr : handle;
}

VOID NoteOwnPackageList(EFI_HII_HANDLE Handle, const EFI_GUID *Guid) {
  if (Handle == nullptr || Guid == nullptr) return;
  for (OwnPackageList &own : gServices.OwnPackageLists) {
    if (own.Handle != nullptr) continue;
    own.Handle = Handle;
    own.Guid = *Guid;
    return;
  }
}

EFI_STATUS ExportPackageListAlloc(EFI_HII_HANDLE HiiHandle, UINT8 **List, UINTN *Size, UINTN *Exported) {
  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  if (database == nullptr) return EFI_NOT_READY;
  UINTN size = 0;
  EFI_STATUS status = database->ExportPackageLists(database, HiiHandle, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  PoolBuffer<UINT8> list(static_cast<UINT8 *>(PoolAlloc(size)));
  if (!list) return EFI_OUT_OF_RESOURCES;
  UINTN exported = size;
  status = database->ExportPackageLists(database, HiiHandle, &exported,
                                        reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list.Get()));
  if (EFI_ERROR(status)) return status;
  *List = list.Release();
  *Size = size;
  *Exported = exported;
  return status;
}

EFI_STATUS GetPackageListGuid(EFI_HII_HANDLE HiiHandle, EFI_GUID *Guid) {
  if (Guid == nullptr) return EFI_INVALID_PARAMETER;
  if (OwnListGuid(HiiHandle, Guid)) return EFI_SUCCESS;
  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  if (database == nullptr) return EFI_NOT_READY;
  // Firmware fills a buffer that holds only the list header with that
  // header, though the list does not fit (OVMF does; HiiProbe.efi shows
  // it): a length field equal to the size reported says it did, and the
  // GUID is had without a copy of the list. Otherwise the list is exported
  // whole.
  EFI_HII_PACKAGE_LIST_HEADER header;
  MemZero(&header, sizeof(header));
  UINTN listSize = sizeof(header);
  EFI_STATUS status = database->ExportPackageLists(database, HiiHandle, &listSize, &header);
  if (status == EFI_BUFFER_TOO_SMALL && header.PackageLength == listSize && listSize > sizeof(header)) {
    MemCopy(Guid, &header.PackageListGuid, sizeof(EFI_GUID));
    return EFI_SUCCESS;
  }
  if (status != EFI_BUFFER_TOO_SMALL && status != EFI_SUCCESS) return status;
  UINT8 *raw = nullptr;
  UINTN size = 0;
  UINTN exported = 0;
  status = ExportPackageListAlloc(HiiHandle, &raw, &size, &exported);
  if (EFI_ERROR(status)) return status;
  PoolBuffer<UINT8> list(raw);
  if (exported < sizeof(EFI_GUID) || size < sizeof(EFI_GUID)) return EFI_NOT_FOUND;
  MemCopy(Guid, list.Get(), sizeof(EFI_GUID));
  return status;
}

EFI_HII_HANDLE *ListPackageListHandles(const EFI_GUID *PackageListGuid) {
  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  if (database == nullptr) return nullptr;

  UINTN size = 0;
  EFI_STATUS status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // Whole handle slots for what was reported, plus one null slot at the end.
  UINTN slots = size / sizeof(EFI_HII_HANDLE) + (size % sizeof(EFI_HII_HANDLE) != 0 ? 1 : 0) + 1;
  PoolBuffer<EFI_HII_HANDLE> handles(static_cast<EFI_HII_HANDLE *>(PoolAllocZero(slots * sizeof(EFI_HII_HANDLE))));
  if (!handles) return nullptr;
  UINTN listed = size;
  status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &listed, handles.Get());
  if (EFI_ERROR(status)) return nullptr;
  if (PackageListGuid == nullptr) return handles.Release();

  EFI_HII_HANDLE *array = handles.Get();
  UINTN kept = 0;
  for (UINTN i = 0; i + 1 < slots && array[i] != nullptr; ++i) {
    EFI_GUID guid;
    if (EFI_ERROR(GetPackageListGuid(array[i], &guid))) continue;
    if (GuidEquals(guid, *PackageListGuid)) array[kept++] = array[i];
  }
  if (kept == 0) return nullptr;
  for (UINTN i = kept; i < slots; ++i) array[i] = nullptr;
  return handles.Release();
}

BOOLEAN FindPackageLists(PackageListLookup *Lookups, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) Lookups[i].Handle = nullptr;
  PoolBuffer<EFI_HII_HANDLE> handles(ListPackageListHandles(nullptr));
  if (!handles) return FALSE;
  UINTN left = Count;
  for (UINTN i = 0; i < Count; ++i) {
    if (Lookups[i].Guid == nullptr) {
      Lookups[i].Handle = handles.Get()[0];
      --left;
    }
  }
  // Each list's GUID is read once, and no list after the last one needed.
  for (EFI_HII_HANDLE *h = handles.Get(); left > 0 && *h != nullptr; ++h) {
    EFI_GUID guid;
    EFI_STATUS status = GetPackageListGuid(*h, &guid);
    if (status == EFI_OUT_OF_RESOURCES) {
      for (UINTN i = 0; i < Count; ++i) Lookups[i].Handle = nullptr;
      return FALSE;
    }
    if (EFI_ERROR(status)) continue;  // a list that cannot be exported is never a match
    for (UINTN i = 0; i < Count; ++i) {
      if (Lookups[i].Handle == nullptr && Lookups[i].Guid != nullptr && GuidEquals(guid, *Lookups[i].Guid)) {
        Lookups[i].Handle = *h;
        --left;
      }
    }
  }
  return TRUE;
}

EFI_HII_HANDLE FindPackageList(const EFI_GUID *PackageListGuid) {
  PackageListLookup lookup = {PackageListGuid, nullptr};
  return FindPackageLists(&lookup, 1) ? lookup.Handle : nullptr;
}
