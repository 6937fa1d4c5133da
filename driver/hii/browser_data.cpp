// Reads configuration text produced by the browser and the routing protocol
// (outside input): texts are taken only up to their terminators.
#include "driver/hii/browser_data.h"

#include "driver/base/bounded_string.h"
#include "driver/base/format.h"
#include "driver/base/locate.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/hii/config_string.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"

namespace {

EFI_FORM_BROWSER2_PROTOCOL *FormBrowser() {
  if (gServices.FormBrowser2 == nullptr) {
    gServices.FormBrowser2 =
        static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(LocateInterface(&EFI_FORM_BROWSER2_PROTOCOL_GUID));
  }
  return gServices.FormBrowser2;
}

}  // namespace

CHAR16 *ExchangeBrowserData(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, CHAR16 *Results) {
  EFI_FORM_BROWSER2_PROTOCOL *browser = FormBrowser();
  if (browser == nullptr) return nullptr;

  UINTN size = 0;
  if (Results != nullptr) {
    EFI_STATUS status = browser->BrowserCallback(browser, &size, Results, FALSE, VarstoreGuid, VarstoreName);
    return EFI_ERROR(status) ? nullptr : Results;
  }

  CHAR16 dummy = 0;
  EFI_STATUS status = browser->BrowserCallback(browser, &size, &dummy, TRUE, VarstoreGuid, VarstoreName);
  if (status == EFI_SUCCESS) {
    // The browser has nothing for the varstore.
    return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
  }
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // Room for a terminator beyond what was reported.
  PoolBuffer<CHAR16> text(static_cast<CHAR16 *>(PoolAllocZero(size + sizeof(CHAR16))));
  if (!text) return nullptr;
  status = browser->BrowserCallback(browser, &size, text.Get(), TRUE, VarstoreGuid, VarstoreName);
  if (EFI_ERROR(status)) return nullptr;
  return text.Release();
}

BOOLEAN GetBrowserVarstore(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, UINTN Size, UINT8 *Buffer) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = gServices.HiiConfigRouting;
  if (routing == nullptr) return FALSE;
  PoolBuffer<CHAR16> elements(ExchangeBrowserData(VarstoreGuid, VarstoreName, nullptr));
  if (!elements) return FALSE;

  // The template, "&", the elements and the terminator.
  UINTN bytes = (StrLength(elements.Get()) + kConfigHeaderTemplateLength) * sizeof(CHAR16) + 4;
  PoolBuffer<CHAR16> config(static_cast<CHAR16 *>(PoolAlloc(bytes)));
  if (!config) return FALSE;
  FormatWide(config.Get(), bytes, u"%s&%s", ConfigHeaderTemplate, elements.Get());
  elements.Reset();

  UINTN blockSize = Size;
  CHAR16 *progress = nullptr;
  EFI_STATUS status = routing->ConfigToBlock(routing, config.Get(), Buffer, &blockSize, &progress);
  return EFI_ERROR(status) ? FALSE : TRUE;
}

BOOLEAN SetBrowserVarstore(const EFI_GUID *VarstoreGuid, const CHAR16 *VarstoreName, UINTN Size, const UINT8 *Buffer) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = gServices.HiiConfigRouting;
  if (routing == nullptr) return FALSE;

  // The template, "&OFFSET=0&WIDTH=", sixteen digits and the terminator.
  UINTN bytes = kConfigHeaderTemplateLength * sizeof(CHAR16) + 66;
  PoolBuffer<CHAR16> request(static_cast<CHAR16 *>(PoolAlloc(bytes)));
  if (!request) return FALSE;
  FormatWide(request.Get(), bytes, u"%s&OFFSET=0&WIDTH=%016LX", ConfigHeaderTemplate, UINT64{Size});

  CHAR16 *configText = nullptr;
  CHAR16 *progress = nullptr;
  EFI_STATUS status = routing->BlockToConfig(routing, request.Get(), Buffer, Size, &configText, &progress);
  request.Reset();
  PoolBuffer<CHAR16> config(configText);
  if (EFI_ERROR(status) || !config) return FALSE;

  // The elements start one character past the header; a text too short to
  // hold a header has none to give.
  if (StrLength(config.Get()) <= kConfigHeaderTemplateLength) return FALSE;
  CHAR16 *elements = config.Get() + kConfigHeaderTemplateLength + 1;
  return ExchangeBrowserData(VarstoreGuid, VarstoreName, elements) != nullptr ? TRUE : FALSE;
}
