/*
 * Works out which server to contact, reads a version from that server's answer and finds the
 * installed version. ReadConfiguredServer turns the stored settings into a host and port, using
 * the proxy when it is on and the custom URL otherwise. ParseListing works on a response already
 * in memory, while InstalledBiosVersion asks the SMBIOS protocol; both give a pair of 16-bit
 * numbers, so a caller can compare them. The settings are only read.
 */
#include "platform/components/network_settings/update_server.h"

#include "platform/components/support/browser_pending.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "uefi/protocol/smbios.h"

namespace platform {
namespace {

constexpr UINTN kTextStoreSize = 512;
// SMBIOS type 0: System BIOS Major Release and Minor Release.
constexpr UINTN kBiosMajorField = 0x14;
constexpr UINTN kBiosMinorField = 0x15;

// A setting that is missing or longer than one byte reads as 0. The stored value must be in place
// before ReadBrowserPending gets the buffer, or it would overwrite anything that call writes.
UINT8 SettingByte(EFI_BOOT_SERVICES *bs, EFI_RUNTIME_SERVICES *rt, const CHAR16 *name) {
  UINT8 value[1] = {0};
  UINTN size = sizeof(value);
  EFI_GUID guid = kSetupVariableGuid;
  if (rt->GetVariable(name, &guid, nullptr, &size, value) != EFI_SUCCESS) value[0] = 0;
  ReadBrowserPending(bs, &guid, name, sizeof(value), value);
  return value[0];
}

// The ASCII text of a 512-byte UCS-2 store (characters above 0x7e end it:
// the entries only accept printable ASCII).
VOID StoredAscii(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, CHAR8 *text, UINTN size) {
  text[0] = 0;
  UINT8 data[kTextStoreSize];
  UINTN read = sizeof(data);
  EFI_GUID guid = kSetupVariableGuid;
  // A store of any other size counts as an empty text.
  if (rt->GetVariable(name, &guid, nullptr, &read, data) != EFI_SUCCESS || read != sizeof(data)) return;
  UINTN n = 0;
  // Keeps one place for the terminator. Characters are stored low byte first, so 0x68 0x00 is 'h'.
  for (UINTN i = 0; i + 1 < read && n + 1 < size; i += 2) {
    CHAR16 c = static_cast<CHAR16>(data[i] | data[i + 1] << 8);
    if (c < 0x20 || c > 0x7e) break;
    text[n++] = static_cast<CHAR8>(c);
  }
  text[n] = 0;
}

BOOLEAN ParsePort(const CHAR8 *p, const CHAR8 *end, UINT16 *port) {
  if (p == end) return FALSE;
  UINT32 value = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return FALSE;
    value = value * 10 + static_cast<UINT32>(*p - '0');
    // Testing after each digit keeps value at or below 655359, so a long digit string cannot
    // overflow it.
    if (value > 65535) return FALSE;
  }
  if (value == 0) return FALSE;
  *port = static_cast<UINT16>(value);
  return TRUE;
}

// "<server>:<port>" into Host and Port.
BOOLEAN SplitHostPort(const CHAR8 *text, const CHAR8 *end, CHAR8 *host, UINTN hostSize, UINT16 *port) {
  // The last colon splits the text. Without one, *port keeps the caller's value, which is how the
  // defaults 80 and 443 set by SplitUrl survive.
  const CHAR8 *colon = nullptr;
  for (const CHAR8 *p = text; p < end; ++p) {
    if (*p == ':') colon = p;
  }
  const CHAR8 *hostEnd = colon != nullptr ? colon : end;
  UINTN length = static_cast<UINTN>(hostEnd - text);
  if (length == 0 || length >= hostSize) return FALSE;
  if (colon != nullptr && !ParsePort(colon + 1, end, port)) return FALSE;
  CopyBytes(host, text, length);
  host[length] = 0;
  return TRUE;
}

BOOLEAN StartsWithNoCase(const CHAR8 *text, const CHAR8 *prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    CHAR8 c = *text >= 'A' && *text <= 'Z' ? static_cast<CHAR8>(*text - 'A' + 'a') : *text;
    if (c != *prefix) return FALSE;
  }
  return TRUE;
}

const CHAR8 *End(const CHAR8 *text) {
  while (*text != 0) ++text;
  return text;
}

// Moves p past the digits it takes, at most six, so v cannot overflow before the range test.
// Leading zeros are allowed: 05 gives 5.
BOOLEAN ParseNumber(const UINT8 *&p, const UINT8 *end, UINT16 *value) {
  UINT32 v = 0;
  const UINT8 *start = p;
  while (p < end && *p >= '0' && *p <= '9' && p - start < 6) v = v * 10 + (*p++ - '0');
  if (p == start || v > 65535) return FALSE;
  *value = static_cast<UINT16>(v);
  return TRUE;
}

}  // namespace

BOOLEAN SplitUrl(const CHAR8 *Url, CHAR8 *Host, UINTN HostSize, UINT16 *Port, const CHAR8 **Path) {
  const CHAR8 *rest = nullptr;
  if (StartsWithNoCase(Url, "http://")) {
    rest = Url + 7;
    *Port = 80;
  } else if (StartsWithNoCase(Url, "https://")) {
    rest = Url + 8;
    *Port = 443;
  } else {
    return FALSE;
  }
  const CHAR8 *slash = rest;
  while (*slash != 0 && *slash != '/') ++slash;
  // *Path points into Url, or at a constant "/" when the URL has no path, so Url must outlive it.
  if (Path != nullptr) *Path = *slash != 0 ? slash : "/";
  return SplitHostPort(rest, slash, Host, HostSize, Port);
}

VOID ReadConfiguredServer(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices,
                          ConfiguredServer *Server) {
  ZeroBytes(Server, sizeof(*Server));
  StoredAscii(RuntimeServices, u"VoNetBiosUpdateServerBaseUserDefinedUrl", Server->Url, sizeof(Server->Url));
  BOOLEAN customSource = SettingByte(BootServices, RuntimeServices, u"VoNetBiosUpdateServerBaseSourceType") == 1;
  if (!customSource) Server->Url[0] = 0;
  Server->ProxyOn = SettingByte(BootServices, RuntimeServices, u"VoNetworkTransferOptUseProxy") != 0;
  if (Server->ProxyOn) {
    CHAR8 proxy[kServerHostSize];
    StoredAscii(RuntimeServices, u"VoNetworkTransferOptProxyServer", proxy, sizeof(proxy));
    // Port was zeroed above, so a proxy text without a port leaves 0 and is refused. Host may be
    // filled by then; only Source tells that a server was found.
    if (SplitHostPort(proxy, End(proxy), Server->Host, sizeof(Server->Host), &Server->Port) && Server->Port != 0) {
      Server->Source = ServerSource::Proxy;
    }
    // With the proxy on, an unusable proxy text does not fall back to the custom URL's server.
    return;
  }
  if (Server->Url[0] != 0 && SplitUrl(Server->Url, Server->Host, sizeof(Server->Host), &Server->Port, nullptr)) {
    Server->Source = ServerSource::CustomUrl;
  }
}

BOOLEAN ParseListing(const UINT8 *Response, UINTN Size, UINT16 *Major, UINT16 *Minor) {
  const UINT8 *end = Response + Size;
  const UINT8 *p = Response;
  // "HTTP/1.x 200"
  const CHAR8 kStatus[] = "HTTP/1.";
  for (UINTN i = 0; kStatus[i] != 0; ++i, ++p) {
    if (p >= end || *p != static_cast<UINT8>(kStatus[i])) return FALSE;
  }
  // For "HTTP/1.1 200" p is now on the second '1', and the five bytes are "1 200".
  if (p + 5 > end || (p[0] != '0' && p[0] != '1') || p[1] != ' ' || p[2] != '2' || p[3] != '0' || p[4] != '0') {
    return FALSE;
  }
  // The body follows the first empty line.
  for (; p + 3 < end; ++p) {
    if (p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n') break;
  }
  if (p + 3 >= end) return FALSE;
  p += 4;
  // A body that starts with 1.15 gives 1 and 15. *Major may already be written when the result is
  // FALSE.
  if (!ParseNumber(p, end, Major) || p >= end || *p != '.') return FALSE;
  ++p;
  return ParseNumber(p, end, Minor);
}

BOOLEAN InstalledBiosVersion(EFI_BOOT_SERVICES *BootServices, UINT16 *Major, UINT16 *Minor) {
  EFI_SMBIOS_PROTOCOL *smbios = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&smbios))) ||
      smbios == nullptr) {
    return FALSE;
  }
  // The reserved handle starts the search at the first record, and type limits it to BIOS
  // information.
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE type = EFI_SMBIOS_TYPE_BIOS_INFORMATION;
  EFI_SMBIOS_TABLE_HEADER *record = nullptr;
  if (EFI_ERROR(smbios->GetNext(smbios, &handle, &type, &record, nullptr)) || record == nullptr) return FALSE;
  // Both version bytes lie inside the record only if it is at least 0x16 bytes long.
  if (record->Length <= kBiosMinorField) return FALSE;
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(record);
  if (bytes[kBiosMajorField] == 0xff) return FALSE;  // "not given"
  *Major = bytes[kBiosMajorField];
  *Minor = bytes[kBiosMinorField];
  return TRUE;
}

}  // namespace platform
