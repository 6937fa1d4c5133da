/*
 * Moves the packed PasswordStoreImage to and from its variable and computes the hashes for its
 * records. Loading first builds an empty image and copies in single records only once the header
 * fits, so the caller ends with a usable image whatever was read. Saving writes the image as it
 * stands, and HashPassword serves both new records and checks.
 */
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

}  // namespace

VOID LoadPasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, PasswordStoreImage *Image) {
  if (Image == nullptr) return;
  EmptyStore(Image);
  if (RuntimeServices == nullptr) return;
  PasswordStoreImage read = {};
  UINTN size = sizeof(read);
  // Size (120 bytes), signature, version and count must fit before a record is looked at.
  if (RuntimeServices->GetVariable(u"PasswordStore", &kPasswordStoreGuid, nullptr, &size, &read) != EFI_SUCCESS ||
      size != sizeof(read) || read.Signature != kStoreSignature || read.Version != kStoreVersion ||
      read.Count != kPasswordSlots) {
    SecureZero(&read, sizeof(read));
    return;
  }
  for (UINTN i = 0; i < kPasswordSlots; ++i) {
    const PasswordRecord &r = read.Records[i];
    // Records are judged one by one: a slot with Installed other than 1 or with zero iterations
    // stays empty while the other can still be kept.
    if (r.Installed == 1 && r.Iterations != 0) Image->Records[i] = r;
  }
  SecureZero(&read, sizeof(read));
}

EFI_STATUS SavePasswordStore(EFI_RUNTIME_SERVICES *RuntimeServices, const PasswordStoreImage *Image) {
  if (RuntimeServices == nullptr || Image == nullptr) return EFI_INVALID_PARAMETER;
  return RuntimeServices->SetVariable(u"PasswordStore", &kPasswordStoreGuid, kStoreAttributes, sizeof(*Image),
                                      Image);
}

EFI_STATUS HashPassword(const PasswordRecord *Record, const VOID *Text, UINTN Size, UINT8 Hash[kPasswordHashSize]) {
  if (Record == nullptr || Hash == nullptr) return EFI_INVALID_PARAMETER;
  return Pbkdf2HmacSha256(Text, Size, Record->Salt, sizeof(Record->Salt), Record->Iterations, Hash,
                          kPasswordHashSize);
}

}  // namespace platform
