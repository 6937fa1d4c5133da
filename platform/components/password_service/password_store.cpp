#include "platform/components/password_service/password_store.h"

#include "platform/components/crypto/pbkdf2.h"
#include "platform/components/password_service/password_service.h"

namespace platform {
namespace {

constexpr UINT32 kStoreSignature = 0x54535750u;  // "PWST"
constexpr UINT16 kStoreVersion = 1;
constexpr UINT32 kStoreAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

VOID EmptyStore(PasswordStoreImage *image) {
  // Zeroed records have Installed = 0, which Effective treats as no password.
  SecureZero(image, sizeof(*image));
  image->Signature = kStoreSignature;
  image->Version = kStoreVersion;
  image->Count = kPasswordSlots;
}

BOOLEAN AllZero(const VOID *bytes, UINTN size) {
  const UINT8 *p = static_cast<const UINT8 *>(bytes);
  UINT8 any = 0;
  for (UINTN i = 0; i < size; ++i) any |= p[i];
  return any == 0 ? TRUE : FALSE;
}

// An unset record is all zeros; a set one has Installed 1, zero reserved
// bytes and some rounds (whether enough is the service's call).
BOOLEAN WellFormed(const PasswordRecord &r) {
  if (r.Installed == 0) return AllZero(&r, sizeof(r));
  return r.Installed == 1 && AllZero(r.Reserved, sizeof(r.Reserved)) && r.Iterations != 0 ? TRUE : FALSE;
}

VOID LockAll(PasswordStoreImage *image) {
  for (UINTN i = 0; i < kPasswordSlots; ++i) LockPasswordRecord(&image->Records[i]);
}

}  // namespace

VOID LockPasswordRecord(PasswordRecord *Record) {
  if (Record == nullptr) return;
  SecureZero(Record, sizeof(*Record));
  Record->Installed = 1;
}

VOID LoadPasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, PasswordStoreImage *Image) {
  if (Image == nullptr) return;
  EmptyStore(Image);
  if (RuntimeServices == nullptr) {
    LockAll(Image);
    return;
  }
  PasswordStoreImage read = {};
  UINTN size = sizeof(read);
  UINT32 attributes = 0;
  EFI_STATUS status = RuntimeServices->GetVariable(u"PasswordStore", &kPasswordStoreGuid, &attributes, &size, &read);
  if (status == EFI_NOT_FOUND) return;
  if (status != EFI_SUCCESS || size != sizeof(read) || attributes != kStoreAttributes ||
      read.Signature != kStoreSignature || read.Version != kStoreVersion || read.Count != kPasswordSlots) {
    SecureZero(&read, sizeof(read));
    LockAll(Image);
    return;
  }
  for (UINTN i = 0; i < kPasswordSlots; ++i) {
    const PasswordRecord &r = read.Records[i];
    if (WellFormed(r)) {
      Image->Records[i] = r;
    } else {
      LockPasswordRecord(&Image->Records[i]);
    }
  }
  SecureZero(&read, sizeof(read));
}

EFI_STATUS SavePasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, const PasswordStoreImage *Image) {
  if (RuntimeServices == nullptr || Image == nullptr) return EFI_INVALID_PARAMETER;
  return RuntimeServices->SetVariable(u"PasswordStore", &kPasswordStoreGuid, kStoreAttributes, sizeof(*Image), Image);
}

EFI_STATUS HashPassword(const PasswordRecord *Record, const VOID *Text, UINTN Size, UINT8 Hash[kPasswordHashSize]) {
  if (Record == nullptr || Hash == nullptr) return EFI_INVALID_PARAMETER;
  return Pbkdf2HmacSha256(Text, Size, Record->Salt, sizeof(Record->Salt), Record->Iterations, Hash, kPasswordHashSize);
}

}  // namespace platform
