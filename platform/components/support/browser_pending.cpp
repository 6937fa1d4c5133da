// The browser's configuration text is outside input: it is taken only up to
// its terminator, inside a buffer one character longer than reported.
#include "platform/components/support/browser_pending.h"

#include "platform/components/support/memory.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"

namespace platform {
namespace {

// ConfigToBlock wants a whole response; the header's content is not looked at.
constexpr CHAR16 kHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";
constexpr UINTN kHeaderLength = sizeof(kHeader) / sizeof(CHAR16) - 1;

}  // namespace

BOOLEAN ReadBrowserPending(EFI_BOOT_SERVICES *BootServices, const EFI_GUID *Guid, const CHAR16 *Name, UINTN Size,
                           UINT8 *Buffer) {
  if (BootServices == nullptr || Guid == nullptr || Name == nullptr || Buffer == nullptr || Size == 0) return FALSE;
  EFI_FORM_BROWSER2_PROTOCOL *browser = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr,
                                             reinterpret_cast<VOID **>(&browser))) ||
      EFI_ERROR(BootServices->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr,
                                             reinterpret_cast<VOID **>(&routing))) ||
      browser == nullptr || routing == nullptr) {
    return FALSE;
  }
  // Some browsers refuse a null buffer even for the size query.
  UINTN size = 0;
  CHAR16 probe = 0;
  if (browser->BrowserCallback(browser, &size, &probe, TRUE, Guid, Name) != EFI_BUFFER_TOO_SMALL ||
      size < sizeof(CHAR16) || size > 0x100000) {
    return FALSE;
  }
  UINTN characters = kHeaderLength + size / sizeof(CHAR16) + 1;
  CHAR16 *config = static_cast<CHAR16 *>(AllocateZeroed(BootServices, characters * sizeof(CHAR16)));
  UINT8 *block = static_cast<UINT8 *>(AllocateZeroed(BootServices, Size));
  BOOLEAN done = FALSE;
  if (config != nullptr && block != nullptr) {
    CopyBytes(config, kHeader, kHeaderLength * sizeof(CHAR16));
    UINTN read = size;
    if (!EFI_ERROR(browser->BrowserCallback(browser, &read, config + kHeaderLength, TRUE, Guid, Name)) &&
        config[kHeaderLength] != 0) {
      config[characters - 1] = 0;
      CopyBytes(block, Buffer, Size);
      UINTN blockSize = Size;
      CHAR16 *progress = nullptr;
      if (!EFI_ERROR(routing->ConfigToBlock(routing, config, block, &blockSize, &progress))) {
        CopyBytes(Buffer, block, Size);
        done = TRUE;
      }
    }
  }
  FreeIfSet(BootServices, config);
  FreeIfSet(BootServices, block);
  return done;
}

}  // namespace platform
