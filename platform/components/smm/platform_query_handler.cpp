// Handler of the platform query message: {Selector, Answer}.
#include "platform/components/smm/smm_handlers.h"
#include "uefi/platform/smm_messages.h"

namespace platform {

EFI_STATUS HandlePlatformQuery(SmmCommunication *Smm, UINT8 *Data, UINTN Length) {
  if (Length < sizeof(PlatformQueryPayload)) return EFI_BAD_BUFFER_SIZE;
  // The selector indexes the answer table: checked and used from one copy.
  PlatformQueryPayload query;
  ReadCommBuffer(Smm, &query, Data, sizeof(query));
  if (query.Selector == kQueryPlatformSupport || query.Selector == kQueryJumperRemoved) {
    Data[offsetof(PlatformQueryPayload, Answer)] = Smm->PlatformQueryAnswers[query.Selector];
  }
  return EFI_SUCCESS;
}

}  // namespace platform
