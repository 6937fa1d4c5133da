// The two Main-menu entries that start firmware applications. Both return
// EFI_SUCCESS after the argument check, whatever the application did: a
// file that is nowhere, or fails to start, leaves the user in Setup with no
// message.
#include "driver/launch/launch_handlers.h"

#include "driver/base/services.h"
#include "driver/core/question_handler.h"
#include "driver/launch/firmware_file.h"
#include "driver/launch/graphics_mode.h"
#include "uefi/platform/launch_files.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/simple_text.h"

namespace {

// The update application's load options: byte 0 is 23, the rest zero.
constexpr UINT32 kLocalMediaUpdateOptionsSize = 24;
constexpr UINT8 kLocalMediaUpdateOptionsTag = 23;

VOID ClearConsole() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *conOut = gServices.SystemTable->ConOut;
  if (conOut != nullptr && conOut->ClearScreen != nullptr) conOut->ClearScreen(conOut);
}

}  // namespace

// The diagnostics get the largest screen; Setup's resolution comes back
// afterwards, also when they could not be started.
EFI_STATUS EFIAPI SystemDiagnosticsHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, SystemDiagnosticsHandler, &answer)) return answer;
  SelectLargestGraphicsMode();
  ClearConsole();
  EFI_HANDLE image = nullptr;
  StartFirmwareFile(&kSystemDiagnosticsFileGuid, nullptr, 0, &image);
  SelectSetupGraphicsMode();
  ClearConsole();
  return EFI_SUCCESS;
}

// The update application sets the screen mode it needs itself.
EFI_STATUS EFIAPI LocalMediaUpdateHandler(HandlerArgs *Args) {
  if (EFI_STATUS answer; !OpenQuestionHandler(Args, LocalMediaUpdateHandler, &answer)) return answer;
  UINT8 options[kLocalMediaUpdateOptionsSize] = {kLocalMediaUpdateOptionsTag};
  EFI_HANDLE image = nullptr;
  StartFirmwareFile(&kLocalMediaUpdateFileGuid, options, sizeof(options), &image);
  return EFI_SUCCESS;
}
