#include "firmware/companion/secure_boot_keys.h"

#include "firmware/companion/secure_boot_payloads.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// The firmware's switch: one byte, 1 for Secure Boot on, NV | BS.
constexpr CHAR16 kSwitchName[] = u"SecureBootEnable";
constexpr EFI_GUID kSwitchGuid = {0xf0a30bc7, 0xaf08, 0x4556, {0x99, 0xc4, 0x00, 0x10, 0x09, 0xc9, 0x3a, 0x44}};
constexpr UINT32 kSwitchAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kKeyAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                  EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
// Custom keys on a removable volume: authenticated writes as
// sign-efi-sig-list makes them, one file per database.
constexpr const CHAR16 *kCustomFiles[] = {u"\\SecureBoot\\dbx.auth", u"\\SecureBoot\\db.auth",
                                          u"\\SecureBoot\\KEK.auth", u"\\SecureBoot\\PK.auth"};
constexpr UINTN kCustomCount = sizeof kCustomFiles / sizeof kCustomFiles[0];
constexpr UINTN kCustomFileLimit = 64 * 1024;

EFI_SYSTEM_TABLE *gSystemTable = nullptr;

EFI_STATUS Write(const SecureBootPayload &p, const UINT8 *data, UINTN size) {
  return gSystemTable->RuntimeServices->SetVariable(p.Name, p.Guid, kKeyAttributes, size, data);
}

bool Exists(const SecureBootPayload &p) {
  UINTN size = 0;
  return gSystemTable->RuntimeServices->GetVariable(p.Name, p.Guid, nullptr, &size, nullptr) == EFI_BUFFER_TOO_SMALL;
}

// Deletes every database; one already gone is fine. EFI_ALREADY_STARTED
// when there was none.
EFI_STATUS ClearKeys() {
  if (kKeyDeletionsCount == 0) return EFI_UNSUPPORTED;
  bool deleted = false;
  for (UINTN i = 0; i < kKeyDeletionsCount; ++i) {
    // The firmware refuses to delete a PK that is not there (setup mode):
    // only what exists is deleted.
    if (!Exists(kKeyDeletions[i])) continue;
    const EFI_STATUS status = Write(kKeyDeletions[i], kKeyDeletions[i].Data, kKeyDeletions[i].Size);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return status;
    if (status == EFI_SUCCESS) deleted = true;
  }
  return deleted ? EFI_SUCCESS : EFI_ALREADY_STARTED;
}

EFI_STATUS ResetToFactory() {
  if (kFactoryKeysCount == 0) return EFI_UNSUPPORTED;
  EFI_STATUS status = ClearKeys();
  if (status == EFI_ALREADY_STARTED) status = EFI_SUCCESS;
  for (UINTN i = 0; i < kFactoryKeysCount && !EFI_ERROR(status); ++i) {
    status = Write(kFactoryKeys[i], kFactoryKeys[i].Data, kFactoryKeys[i].Size);
  }
  return status;
}

// Reads one file of the volume into a pool buffer; EFI_NOT_FOUND without it.
EFI_STATUS ReadFile(EFI_FILE_PROTOCOL *root, const CHAR16 *name, UINT8 **data, UINTN *size) {
  EFI_BOOT_SERVICES *bs = gSystemTable->BootServices;
  EFI_FILE_PROTOCOL *file = nullptr;
  EFI_STATUS status = root->Open(root, &file, name, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return EFI_NOT_FOUND;
  VOID *buffer = nullptr;
  UINTN length = kCustomFileLimit;
  status = bs->AllocatePool(EfiBootServicesData, kCustomFileLimit, &buffer);
  if (!EFI_ERROR(status)) status = file->Read(file, &length, buffer);
  file->Close(file);
  if (!EFI_ERROR(status) && (length == 0 || length >= kCustomFileLimit)) status = EFI_BAD_BUFFER_SIZE;
  if (EFI_ERROR(status)) {
    if (buffer != nullptr) bs->FreePool(buffer);
    return status;
  }
  *data = static_cast<UINT8 *>(buffer);
  *size = length;
  return EFI_SUCCESS;
}

// The first volume with a PK.auth; its files are read before anything is
// changed, then the databases are cleared and the files enrolled.
EFI_STATUS ImportCustomKeys() {
  EFI_BOOT_SERVICES *bs = gSystemTable->BootServices;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, &handles))) {
    return EFI_NOT_FOUND;
  }
  UINT8 *data[kCustomCount] = {};
  UINTN sizes[kCustomCount] = {};
  EFI_STATUS status = EFI_NOT_FOUND;
  for (UINTN h = 0; h < count && status == EFI_NOT_FOUND; ++h) {
    VOID *interface = nullptr;
    EFI_FILE_PROTOCOL *root = nullptr;
    if (EFI_ERROR(bs->HandleProtocol(handles[h], &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface)) ||
        EFI_ERROR(static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface)->OpenVolume(
            static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface), &root))) {
      continue;
    }
    status = ReadFile(root, kCustomFiles[kCustomCount - 1], &data[kCustomCount - 1], &sizes[kCustomCount - 1]);
    for (UINTN i = 0; i + 1 < kCustomCount && !EFI_ERROR(status); ++i) {
      const EFI_STATUS one = ReadFile(root, kCustomFiles[i], &data[i], &sizes[i]);
      if (EFI_ERROR(one) && one != EFI_NOT_FOUND) status = one;
    }
    root->Close(root);
  }
  bs->FreePool(handles);
  if (!EFI_ERROR(status)) status = ClearKeys();
  if (status == EFI_ALREADY_STARTED) status = EFI_SUCCESS;
  for (UINTN i = 0; i < kCustomCount && !EFI_ERROR(status); ++i) {
    if (data[i] != nullptr) status = Write(kFactoryKeys[i], data[i], sizes[i]);
  }
  for (UINT8 *d : data) {
    if (d != nullptr) bs->FreePool(d);
  }
  return status;
}

EFI_STATUS Apply(VOID *, UINT8 action) {
  if (action == platform::kSecureBootKeyClear) return ClearKeys();
  if (action == platform::kSecureBootKeyResetFactory) return ResetToFactory();
  if (action == platform::kSecureBootKeyImportCustom) {
    return kFactoryKeysCount == 0 ? EFI_UNSUPPORTED : ImportCustomKeys();
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS SetEnabled(VOID *, BOOLEAN enabled) {
  EFI_RUNTIME_SERVICES *rt = gSystemTable->RuntimeServices;
  UINT8 value = 0;
  UINTN size = sizeof value;
  EFI_STATUS status = rt->GetVariable(kSwitchName, &kSwitchGuid, nullptr, &size, &value);
  if (EFI_ERROR(status)) return status;
  const UINT8 wanted = enabled ? 1 : 0;
  if (value == wanted) return EFI_ALREADY_STARTED;
  return rt->SetVariable(kSwitchName, &kSwitchGuid, kSwitchAttributes, sizeof wanted, &wanted);
}

BOOLEAN HasKeys(VOID *) {
  UINTN size = 0;
  return gSystemTable->RuntimeServices->GetVariable(u"PK", &EFI_GLOBAL_VARIABLE, nullptr, &size, nullptr) ==
         EFI_BUFFER_TOO_SMALL;
}

const platform::SecureBootKeyStore kKeyStore = {nullptr, Apply, SetEnabled, HasKeys};

}  // namespace

const platform::SecureBootKeyStore *FirmwareSecureBootKeys(EFI_SYSTEM_TABLE *SystemTable) {
  // SetupMode is there where the firmware keeps authenticated key databases.
  UINT8 value = 0;
  UINTN size = sizeof value;
  if (EFI_ERROR(
          SystemTable->RuntimeServices->GetVariable(u"SetupMode", &EFI_GLOBAL_VARIABLE, nullptr, &size, &value))) {
    return nullptr;
  }
  gSystemTable = SystemTable;
  return &kKeyStore;
}
