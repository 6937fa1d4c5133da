// Fuzz target: a package list as another driver may have registered it,
// exported byte for byte. The driver's varstore enumeration and the defaults
// service's IFR walk must end without reading outside the export and, for
// the driver, without leaking pool.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/base/memory.h"
#include "driver/base/services.h"
#include "driver/defaults/varstore_enumeration.h"
#include "platform/components/setup_defaults/forms_snapshot.h"
#include "platform/components/setup_defaults/standard_defaults.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "tests/fuzz/driver_on_one_boot.h"
#include "uefi/protocol/hii_database.h"

namespace {

const uint8_t *gData;
size_t gSize;

EFI_STATUS EFIAPI List(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *, UINTN *length,
                       EFI_HII_HANDLE *handles) {
  if (*length < sizeof(EFI_HII_HANDLE)) {
    *length = sizeof(EFI_HII_HANDLE);
    return EFI_BUFFER_TOO_SMALL;
  }
  handles[0] = reinterpret_cast<EFI_HII_HANDLE>(1);
  *length = sizeof(EFI_HII_HANDLE);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *size,
                         EFI_HII_PACKAGE_LIST_HEADER *buffer) {
  if (*size < gSize) {
    *size = gSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, gData, gSize);
  *size = gSize;
  return EFI_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  host::Boot &boot = fuzz_support::DriverOnOneBoot();
  EFI_HII_DATABASE_PROTOCOL database{};
  database.ListPackageLists = List;
  database.ExportPackageLists = Export;
  gServices.HiiDatabase = &database;
  gData = data;
  gSize = size;

  size_t blocks = boot.GetPool().LiveBlocks();
  FreeVarstoreList(EnumerateFormsetVarstores());
  if (boot.GetPool().LiveBlocks() != blocks) abort();

  // The defaults service walks its own copy of the export: one of exactly
  // the input's size.
  std::vector<UINT8> copy(data, data + size);
  platform::ExportedPackageList list = {copy.data(), size};
  if (size >= 20) {
    UINT32 declared;
    std::memcpy(&declared, data + 16, sizeof(declared));
    if (declared < size) list.Size = declared;
  }
  platform::FormsSnapshot snapshot = {boot.BootServices(), &list, 1};
  UINT8 bytes[16] = {};
  for (const char16_t *name : {u"A", u"Settings"}) {
    EFI_GUID guid{};
    platform::ApplyStandardDefaults(snapshot, nullptr, guid, name, bytes, sizeof(bytes));
  }
  return 0;
}
