#include "platform/components/support/question_registry.h"

namespace platform {

EFI_STATUS LocateQuestionRegistry(EFI_SYSTEM_TABLE *SystemTable, CallbackRegistryProtocol **Registry) {
  if (Registry == nullptr) return EFI_INVALID_PARAMETER;
  *Registry = nullptr;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *p = nullptr;
  EFI_STATUS status = SystemTable->BootServices->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr, &p);
  if (EFI_ERROR(status)) return status;
  if (p == nullptr) return EFI_NOT_FOUND;
  *Registry = static_cast<CallbackRegistryProtocol *>(p);
  return EFI_SUCCESS;
}

}  // namespace platform
