// Handler of the factory data message. The request and the text it names lie
// outside SMM: each is copied once (the text only inside a communication
// region, never past the region's end), and the checks and the store use
// those copies.
#include "platform/components/smm/factory_variables.h"
#include "platform/components/smm/feature_byte.h"
#include "platform/components/smm/smm_handlers.h"
#include "platform/components/support/memory.h"
#include "uefi/platform/smm_messages.h"

namespace platform {
namespace {

// Room for the longest text either kind accepts, with one character over
// the limit to tell "too long" from "just fits".
constexpr UINTN kCopyCharacters = kFeatureByteMaxLength + 2;

// Copies the NUL-terminated UCS-2 text at Address into Copy (kCopyCharacters
// characters) and sets *Length to its length without the NUL.
// EFI_INVALID_PARAMETER for no text, EFI_ACCESS_DENIED for a text outside the
// regions, EFI_INVALID_PARAMETER when its region ends before a NUL,
// EFI_BAD_BUFFER_SIZE when it has more than MaxLength characters.
EFI_STATUS CopyRegionText(const SmmCommunication *smm, UINT64 address, UINTN maxLength, CHAR16 *copy, UINTN *length) {
  if (address == 0) return EFI_INVALID_PARAMETER;
  const SmmRegion *region = nullptr;
  for (UINT32 i = 0; i < smm->RegionCount; ++i) {
    const SmmRegion &r = smm->Regions[i];
    if (address >= r.Start && address - r.Start < r.Size) region = &r;
  }
  if (region == nullptr) return EFI_ACCESS_DENIED;

  // The text's bytes up to one character past the longest accepted text or
  // the end of its region, copied once; decoded bytewise, as the address
  // need not be aligned.
  UINT64 rest = region->Size - (address - region->Start);
  UINTN wanted = (maxLength + 1) * sizeof(CHAR16);
  UINTN available = rest < wanted ? static_cast<UINTN>(rest) : wanted;
  UINT8 bytes[kCopyCharacters * sizeof(CHAR16)];
  ReadCommBuffer(smm, bytes, reinterpret_cast<VOID *>(static_cast<UINTN>(address)), available);
  for (UINTN n = 0;; ++n) {
    if (2 * n + 2 > available) return EFI_INVALID_PARAMETER;
    CHAR16 c = static_cast<CHAR16>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
    if (c == 0) {
      *length = n;
      return EFI_SUCCESS;
    }
    if (n >= maxLength) return EFI_BAD_BUFFER_SIZE;
    copy[n] = c;
  }
}

bool Printable(const CHAR16 *text, UINTN length) {
  for (UINTN i = 0; i < length; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  }
  return true;
}

// Writes Name as Size bytes: the text and its NUL at offset 0, zeros to
// SlotSize, and bytes past the slot as the stored variable has them (zero
// when it has none of that size).
EFI_STATUS StoreText(SmmCommunication *smm, const CHAR16 *name, const CHAR16 *text, UINTN length, UINTN size,
                     UINTN slotSize) {
  UINT8 image[kFactoryConfigSize];  // the larger of the two variables
  static_assert(kBuildIdSize <= kFactoryConfigSize);
  EFI_RUNTIME_SERVICES *rt = smm->RuntimeServices;
  ZeroBytes(image, size);
  if (slotSize < size) {
    UINT8 stored[kFactoryConfigSize];
    UINTN storedSize = size;
    UINT32 attributes = 0;
    if (rt->GetVariable(name, &kFactoryVariableGuid, &attributes, &storedSize, stored) == EFI_SUCCESS &&
        storedSize == size) {
      CopyBytes(image + slotSize, stored + slotSize, size - slotSize);
    }
  }
  CopyBytes(image, text, length * sizeof(CHAR16));
  return rt->SetVariable(name, &kFactoryVariableGuid, kFactoryVariableAttributes, size, image);
}

EFI_STATUS Answer(SmmCommunication *smm, UINT8 kind, UINT64 textAddress) {
  CHAR16 text[kCopyCharacters];
  UINTN length = 0;
  switch (kind) {
    case kFactoryDataCheckFeatureByte:
    case kFactoryDataStoreFeatureByte: {
      EFI_STATUS status = CopyRegionText(smm, textAddress, kFeatureByteMaxLength, text, &length);
      if (EFI_ERROR(status)) return status;
      status = CheckFeatureByte(text, length);
      if (EFI_ERROR(status) || kind == kFactoryDataCheckFeatureByte) return status;
      return StoreText(smm, u"FactoryConfig", text, length, kFactoryConfigSize, kFactoryConfigSize);
    }
    case kFactoryDataStoreBuildId: {
      EFI_STATUS status = CopyRegionText(smm, textAddress, kBuildIdMaxLength, text, &length);
      if (EFI_ERROR(status)) return status;
      if (!Printable(text, length)) return EFI_INVALID_PARAMETER;
      return StoreText(smm, u"BuildId", text, length, kBuildIdSize, kBuildIdSlotSize);
    }
    default: return EFI_UNSUPPORTED;
  }
}

}  // namespace

EFI_STATUS HandleFactoryData(SmmCommunication *Smm, UINT8 *Data, UINTN Length) {
  if (Length < sizeof(FactoryDataPayload)) return EFI_BAD_BUFFER_SIZE;
  FactoryDataPayload request;
  ReadCommBuffer(Smm, &request, Data, sizeof(request));
  request.Status = Answer(Smm, request.Kind, request.TextAddress);
  CopyBytes(Data + offsetof(FactoryDataPayload, Status), &request.Status, sizeof(request.Status));
  return EFI_SUCCESS;
}

}  // namespace platform
