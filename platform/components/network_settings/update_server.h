// The server Setup's network entries reach, as the settings name it, and
// what the update checks ask it. Nothing is downloaded or run: an update
// check reads the server's listing of its newest version and says what it
// found.
//
// The server: with "Proxy Server" set, the proxy's "<server>:<port>";
// otherwise, with "BIOS Source" on "Custom URL", the custom URL's host and
// port (80 for http, 443 for https when none is given). The update site of
// "BIOS Source" 0 has no address on this platform.
//
// The listing: an HTTP/1.0 GET of the custom URL (its path, or the whole URL
// through a proxy); a "200" answer whose body starts with
// "<major>.<minor>" lists that version as the newest.
#pragma once

#include "uefi/platform/network_connect_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kServerHostSize = 256;

enum class ServerSource : UINT8 { None, Proxy, CustomUrl };

struct ConfiguredServer {
  ServerSource Source;
  CHAR8 Host[kServerHostSize];
  UINT16 Port;
  CHAR8 Url[kServerHostSize * 2];  // the custom URL, empty when none is stored
  BOOLEAN ProxyOn;                 // "Proxy Server" ticked (Source None: no usable proxy typed)
};

// The server the settings name (the browser's pending choices first).
VOID ReadConfiguredServer(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices,
                          ConfiguredServer *Server);

// Splits an http(s) URL into host and port (FALSE when it is not one).
BOOLEAN SplitUrl(const CHAR8 *Url, CHAR8 *Host, UINTN HostSize, UINT16 *Port, const CHAR8 **Path);

// The newest version a listing names: TRUE for a "200" answer whose body
// starts with "<major>.<minor>".
BOOLEAN ParseListing(const UINT8 *Response, UINTN Size, UINT16 *Major, UINT16 *Minor);

// The installed BIOS version (SMBIOS type 0 major and minor release); FALSE
// when the table does not give one.
BOOLEAN InstalledBiosVersion(EFI_BOOT_SERVICES *BootServices, UINT16 *Major, UINT16 *Minor);

}  // namespace platform
