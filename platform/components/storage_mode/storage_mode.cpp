// The handler carries no context: it reaches the runtime services through
// the one pointer InstallStorageMode sets (each boot on the host replaces it).
#include "platform/components/storage_mode/storage_mode.h"

#include "content/question_ids.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/question_registry.h"

namespace platform {
namespace {

constexpr CHAR16 kHddOptions[] = u"HddOptions";
// HddOptions is read up to this size; the mode is its first byte.
constexpr UINTN kHddOptionsMax = 64;

EFI_RUNTIME_SERVICES *gStorageRuntime = nullptr;

}  // namespace

EFI_STATUS EFIAPI StorageRaidHandler(HandlerArgs *Args) {
  if (Args == nullptr || Args->QuestionId != question_id::kStorageRaid || gStorageRuntime == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_SUBMITTED || Args->Value == nullptr) return EFI_SUCCESS;
  UINT8 mode = Args->Value->b ? kStorageModeRaid : kStorageModeAhci;
  UINT8 bytes[kHddOptionsMax];
  UINTN size = sizeof(bytes);
  UINT32 attributes = 0;
  EFI_GUID guid = kSetupVariableGuid;
  EFI_STATUS status = gStorageRuntime->GetVariable(kHddOptions, &guid, &attributes, &size, bytes);
  if (EFI_ERROR(status) || size == 0) return EFI_SUCCESS;  // a machine without the setting
  if (bytes[0] == mode) return EFI_SUCCESS;
  bytes[0] = mode;
  return gStorageRuntime->SetVariable(kHddOptions, &guid, attributes, size, bytes);
}

EFI_STATUS InstallStorageMode(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  status = registry->RegisterQuestionHandler(question_id::kStorageRaid, StorageRaidHandler);
  if (EFI_ERROR(status)) return status;
  gStorageRuntime = SystemTable->RuntimeServices;
  return EFI_SUCCESS;
}

}  // namespace platform
