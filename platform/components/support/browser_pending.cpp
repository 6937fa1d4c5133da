// The browser's configuration text is outside input: it is taken only up to
// its terminator, inside a buffer one character longer than reported.
#include "platform/components/support/browser_pending.h"

#include "platform/components/support/memory.h"
#include "uefi/protocol/hii_config_routing.h"

namespace platform {
namespace {

// ConfigToBlock wants a whole response; the header's content is not looked at.
constexpr CHAR16 kHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";
constexpr UINTN kHeaderLength = sizeof(kHeader) / sizeof(CHAR16) - 1;
// A varstore's pending text is far smaller; a larger answer is refused.
constexpr UINTN kMaxElementsBytes = 0x100000;

}  // namespace

EFI_STATUS ReadBrowserElements(EFI_BOOT_SERVICES *BootServices, EFI_FORM_BROWSER2_PROTOCOL *Browser,
                               const EFI_GUID *Guid, const CHAR16 *Name, UINTN Leading, CHAR16 **Text) {
  *Text = nullptr;
  // Some browsers refuse a null buffer even for the size query.
  UINTN size = 0;
  CHAR16 probe = 0;
  if (Browser->BrowserCallback(Browser, &size, &probe, TRUE, Guid, Name) != EFI_BUFFER_TOO_SMALL ||
      size < sizeof(CHAR16) || size > kMaxElementsBytes) {
    return EFI_NOT_FOUND;
  }
  UINTN characters = Leading + (size + 1) / sizeof(CHAR16) + 1;
  CHAR16 *text = static_cast<CHAR16 *>(AllocateZeroed(BootServices, characters * sizeof(CHAR16)));
  if (text == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN read = size;
  if (EFI_ERROR(Browser->BrowserCallback(Browser, &read, text + Leading, TRUE, Guid, Name)) || text[Leading] == 0) {
    BootServices->FreePool(text);
    return EFI_NOT_FOUND;
  }
  text[characters - 1] = 0;
  *Text = text;
  return EFI_SUCCESS;
}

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
  CHAR16 *config = nullptr;
  if (ReadBrowserElements(BootServices, browser, Guid, Name, kHeaderLength, &config) != EFI_SUCCESS) return FALSE;
  CopyBytes(config, kHeader, kHeaderLength * sizeof(CHAR16));
  UINT8 *block = static_cast<UINT8 *>(AllocateZeroed(BootServices, Size));
  BOOLEAN done = FALSE;
  if (block != nullptr) {
    CopyBytes(block, Buffer, Size);
    UINTN blockSize = Size;
    CHAR16 *progress = nullptr;
    if (!EFI_ERROR(routing->ConfigToBlock(routing, config, block, &blockSize, &progress))) {
      CopyBytes(Buffer, block, Size);
      done = TRUE;
    }
  }
  BootServices->FreePool(config);
  FreeIfSet(BootServices, block);
  return done;
}

}  // namespace platform
