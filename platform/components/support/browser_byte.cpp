#include "platform/components/support/browser_byte.h"

#include "uefi/protocol/form_browser2.h"

namespace platform {

VOID SetBrowserPendingByte(EFI_BOOT_SERVICES *BootServices, const EFI_GUID *Guid, const CHAR16 *Name, UINTN Offset,
                           UINT8 Value) {
  if (BootServices == nullptr || Offset > 0xFF) return;
  VOID *protocol = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &protocol)) ||
      protocol == nullptr) {
    return;
  }
  const CHAR16 kHex[] = u"0123456789abcdef";
  CHAR16 text[] = u"OFFSET=00&WIDTH=1&VALUE=00";
  text[7] = kHex[Offset >> 4];
  text[8] = kHex[Offset & 0xF];
  text[24] = kHex[Value >> 4];
  text[25] = kHex[Value & 0xF];
  UINTN size = sizeof(text);
  auto *browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(protocol);
  browser->BrowserCallback(browser, &size, text, FALSE, Guid, Name);
}

}  // namespace platform
