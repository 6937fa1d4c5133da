// Handler of the platform query message: {Selector, Answer}.
#include "platform/components/smm/smm_handlers.h"
#include "uefi/platform/smm_messages.h"

namespace platform {

// Selector doubles as the index into PlatformQueryAnswers, so only the two known values reach the
// array. For other selectors Answer stays as the caller sent it, and the status is still
// EFI_SUCCESS.
EFI_STATUS HandlePlatformQuery(SmmCommunication *Smm, UINT8 *Data, UINTN Length) {
  if (Length < sizeof(PlatformQueryPayload)) return EFI_BAD_BUFFER_SIZE;
  PlatformQueryPayload *query = reinterpret_cast<PlatformQueryPayload *>(Data);
  if (query->Selector == kQueryPlatformSupport || query->Selector == kQueryJumperRemoved) {
    query->Answer = Smm->PlatformQueryAnswers[query->Selector];
  }
  return EFI_SUCCESS;
}

}  // namespace platform
