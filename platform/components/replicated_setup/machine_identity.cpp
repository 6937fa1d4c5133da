#include "platform/components/replicated_setup/machine_identity.h"

#include "platform/components/support/memory.h"
#include "uefi/protocol/smbios.h"

namespace platform {
namespace {

// Offsets of the string numbers in the system record.
constexpr UINTN kManufacturerField = 4;
constexpr UINTN kProductNameField = 5;
// The walk of a string set stops here: no SMBIOS string set is larger.
constexpr UINTN kMaxStringSetBytes = 0x10000;

// Copies string Number (from 1) of Record into Text (Size bytes, ending
// NUL); nothing for 0 or a number past the set.
VOID CopySmbiosString(const EFI_SMBIOS_TABLE_HEADER *record, UINT8 number, CHAR8 *text, UINTN size) {
  if (number == 0) return;
  const CHAR8 *p = reinterpret_cast<const CHAR8 *>(record) + record->Length;
  UINTN walked = 0;
  for (UINT8 current = 1; walked < kMaxStringSetBytes; ++current) {
    if (p[0] == 0) return;  // the end of the set
    UINTN length = 0;
    while (p[length] != 0 && walked + length < kMaxStringSetBytes) ++length;
    if (current == number) {
      UINTN n = length < size - 1 ? length : size - 1;
      CopyBytes(text, p, n);
      text[n] = 0;
      return;
    }
    p += length + 1;
    walked += length + 1;
  }
}

}  // namespace

VOID ReadMachineIdentity(EFI_BOOT_SERVICES *BootServices, MachineIdentity *Identity) {
  ZeroBytes(Identity, sizeof(*Identity));
  EFI_SMBIOS_PROTOCOL *smbios = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&smbios))) ||
      smbios == nullptr) {
    return;
  }
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE type = EFI_SMBIOS_TYPE_SYSTEM_INFORMATION;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  if (EFI_ERROR(smbios->GetNext(smbios, &handle, &type, &record, nullptr)) || record == nullptr) return;
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(record);
  if (record->Length > kManufacturerField) {
    CopySmbiosString(record, bytes[kManufacturerField], Identity->Manufacturer, kBackupIdentityTextSize);
  }
  if (record->Length > kProductNameField) {
    CopySmbiosString(record, bytes[kProductNameField], Identity->ProductName, kBackupIdentityTextSize);
  }
}

}  // namespace platform
