// The handlers carry no context: they reach the services through the one
// pointer InstallNetworkSettings sets (each install, each boot on the host,
// replaces it).
#include "platform/components/network_settings/network_settings.h"

#include "content/question_ids.h"
#include "platform/components/network_settings/typed_addresses.h"
#include "platform/components/network_settings/update_server.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "uefi/protocol/simple_network.h"

namespace platform {
namespace {

constexpr EFI_GUID kDnsVariableGuid = {0x6718cecf, 0xd788, 0x11e3, {0xa2, 0x00, 0x78, 0xe7, 0xd1, 0xaf, 0x36, 0xd1}};

constexpr UINTN kTextStoreSize = 512;
constexpr UINTN kTextMaxChars = kTextStoreSize / sizeof(CHAR16) - 1;
constexpr UINTN kVersionStoreSize = 4;

enum class EntryKind : UINT8 { Url, Proxy, Dns, Address, Mask, Gateway, Version };

struct TextEntry {
  EFI_QUESTION_ID Question;
  const CHAR16 *Title;
  const CHAR16 *Variable;
  const EFI_GUID *Guid;
  UINT16 MaxChars;
  EntryKind Kind;
  const CHAR16 *Hint;
};

const TextEntry kEntries[] = {
    {question_id::kEditCustomUrl, u"Edit Custom URL", u"VoNetBiosUpdateServerBaseUserDefinedUrl", &kSetupVariableGuid,
     kTextMaxChars, EntryKind::Url, u"For example https://updates.example.com/bios"},
    {question_id::kEditProxy, u"Edit Proxy Server", u"VoNetworkTransferOptProxyServer", &kSetupVariableGuid,
     kTextMaxChars, EntryKind::Proxy, u"<server>:<port>, for example proxy.example.com:8080"},
    {question_id::kDnsAddresses, u"DNS Addresses", u"VoNetworkTransferOptDns", &kDnsVariableGuid, 63, EntryKind::Dns,
     u"Up to four addresses separated by commas"},
    {question_id::kIpv4Address, u"IPv4 Address", u"VoNetworkTransferOptStaticIp", &kSetupVariableGuid, 15,
     EntryKind::Address, u"For example 192.168.1.20"},
    {question_id::kIpv4Mask, u"IPv4 Subnet Mask", u"VoNetworkTransferOptStaticMask", &kSetupVariableGuid, 15,
     EntryKind::Mask, u"For example 255.255.255.0"},
    {question_id::kIpv4Gateway, u"IPv4 Gateway", u"VoNetworkTransferOptStaticGateway", &kSetupVariableGuid, 15,
     EntryKind::Gateway, u"For example 192.168.1.1"},
    {question_id::kMinimumBiosVersion, u"Minimum BIOS version", u"BiosMajorMinorVersion", &kSetupVariableGuid, 11,
     EntryKind::Version, u"<major>.<minor>, for example 1.15"},
};

struct NetworkSettings {
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
};

NetworkSettings *gNetworkSettings = nullptr;

const TextEntry *EntryOf(EFI_QUESTION_ID question) {
  for (const TextEntry &e : kEntries) {
    if (e.Question == question) return &e;
  }
  return nullptr;
}

// The stored bytes of Entry's variable (Size bytes into Data), with its
// attributes. EFI_NOT_FOUND when it does not exist with the expected size.
EFI_STATUS ReadStore(const TextEntry &entry, UINT8 *data, UINTN size, UINT32 *attributes) {
  UINTN read = size;
  EFI_STATUS status =
      gNetworkSettings->RuntimeServices->GetVariable(entry.Variable, entry.Guid, attributes, &read, data);
  if (status == EFI_BUFFER_TOO_SMALL || (!EFI_ERROR(status) && read != size)) return EFI_NOT_FOUND;
  return status;
}

// The stored text of a 512-byte store (cut at its last character).
VOID StoredText(const UINT8 *data, CHAR16 *text) {
  for (UINTN i = 0; i < kTextMaxChars; ++i) {
    text[i] = static_cast<CHAR16>(data[2 * i] | data[2 * i + 1] << 8);
    if (text[i] == 0) return;
  }
  text[kTextMaxChars] = 0;
}

// The address stored in another entry's store, when it holds one.
BOOLEAN StoredAddress(EFI_QUESTION_ID question, UINT32 *address) {
  const TextEntry *entry = EntryOf(question);
  UINT8 data[kTextStoreSize];
  UINT32 attributes = 0;
  if (entry == nullptr || EFI_ERROR(ReadStore(*entry, data, sizeof(data), &attributes))) return FALSE;
  CHAR16 text[kTextMaxChars + 1];
  StoredText(data, text);
  return ParseIpv4(text, address, nullptr);
}

// Checks Typed for Entry; on success fills Data (the new store bytes).
BOOLEAN Check(const TextEntry &entry, const CHAR16 *typed, UINT8 *data, UINTN size, const CHAR16 **why) {
  ZeroBytes(data, size);
  CHAR16 normalized[kTextMaxChars + 1];
  const CHAR16 *text = typed;
  BOOLEAN empty = typed[0] == 0;
  switch (entry.Kind) {
    case EntryKind::Url:
      if (!empty && !CheckUrl(typed, why)) return FALSE;
      break;
    case EntryKind::Proxy:
      if (!empty && !CheckProxy(typed, why)) return FALSE;
      break;
    case EntryKind::Dns:
      if (!empty && !CheckDnsList(typed, normalized, kTextMaxChars, why)) return FALSE;
      if (!empty) text = normalized;
      break;
    case EntryKind::Address:
      if (!empty && !ParseHostAddress(typed, nullptr, why)) return FALSE;
      break;
    case EntryKind::Mask:
      if (!empty && !ParseSubnetMask(typed, nullptr, why)) return FALSE;
      break;
    case EntryKind::Gateway: {
      UINT32 gateway = 0;
      if (empty) break;
      if (!ParseHostAddress(typed, &gateway, why)) return FALSE;
      UINT32 address = 0;
      UINT32 mask = 0;
      if (StoredAddress(question_id::kIpv4Address, &address) && StoredAddress(question_id::kIpv4Mask, &mask)) {
        if (gateway == address) {
          *why = u"The gateway cannot be the IPv4 address itself.";
          return FALSE;
        }
        if ((gateway & mask) != (address & mask)) {
          *why = u"The gateway must be in the subnet of the IPv4 address and mask.";
          return FALSE;
        }
      }
      break;
    }
    case EntryKind::Version: {
      UINT16 major = 0;
      UINT16 minor = 0;
      if (empty) {
        *why = u"Type the version as <major>.<minor>, such as 1.15.";
        return FALSE;
      }
      if (!ParseBiosVersion(typed, &major, &minor, why)) return FALSE;
      data[0] = static_cast<UINT8>(major);
      data[1] = static_cast<UINT8>(major >> 8);
      data[2] = static_cast<UINT8>(minor);
      data[3] = static_cast<UINT8>(minor >> 8);
      return TRUE;
    }
  }
  for (UINTN i = 0; text[i] != 0 && i < kTextMaxChars; ++i) {
    data[2 * i] = static_cast<UINT8>(text[i]);
    data[2 * i + 1] = static_cast<UINT8>(text[i] >> 8);
  }
  return TRUE;
}

EFI_STATUS EditEntry(const TextEntry &entry) {
  NetworkSettings *self = gNetworkSettings;
  UINTN size = entry.Kind == EntryKind::Version ? kVersionStoreSize : kTextStoreSize;
  UINT8 stored[kTextStoreSize];
  UINT32 attributes = 0;
  EFI_STATUS status = ReadStore(entry, stored, size, &attributes);
  if (EFI_ERROR(status)) {
    LineText line;
    line.Add(u"The setting ").Add(entry.Variable).Add(u" is missing on this machine.");
    const CHAR16 *lines[] = {line.Text, nullptr};
    ShowMessage(self->BootServices, entry.Title, lines);
    return EFI_SUCCESS;
  }
  LineText current;
  current.Add(u"Current Setting: ");
  if (entry.Kind == EntryKind::Version) {
    UINT16 major = static_cast<UINT16>(stored[0] | stored[1] << 8);
    UINT16 minor = static_cast<UINT16>(stored[2] | stored[3] << 8);
    current.AddNumber(major).Add(u".").AddNumber(minor);
  } else {
    CHAR16 text[kTextMaxChars + 1];
    StoredText(stored, text);
    current.Add(text[0] == 0 ? u"(none)" : text);
  }
  const CHAR16 *prompt[] = {current.Text, entry.Hint,
                            entry.Kind == EntryKind::Version ? nullptr : u"Enter on an empty line clears the setting.",
                            nullptr};
  CHAR16 *typed = nullptr;
  status = ReadTextLine(self->BootServices, entry.Title, prompt, entry.MaxChars, &typed);
  if (EFI_ERROR(status)) return EFI_SUCCESS;  // Esc, or no dialog to ask with

  UINT8 data[kTextStoreSize];
  const CHAR16 *why = nullptr;
  BOOLEAN good = Check(entry, typed, data, size, &why);
  self->BootServices->FreePool(typed);
  if (!good) {
    const CHAR16 *lines[] = {why, u"Nothing was changed.", nullptr};
    ShowMessage(self->BootServices, entry.Title, lines);
    return EFI_SUCCESS;
  }
  EFI_GUID vendor = *entry.Guid;
  status = self->RuntimeServices->SetVariable(entry.Variable, &vendor, attributes, size, data);
  if (EFI_ERROR(status)) {
    LineText line;
    line.Add(u"The setting could not be stored (status ").AddHex(status).Add(u").");
    const CHAR16 *lines[] = {line.Text, nullptr};
    ShowMessage(self->BootServices, entry.Title, lines);
  }
  return EFI_SUCCESS;
}

// What the interfaces of the machine offer: the number found and whether
// one of them has a link.
struct InterfaceCount {
  UINTN Found;
  UINTN WithLink;
  UINTN LinkUnknown;  // interfaces that cannot tell
};

const EFI_SIMPLE_NETWORK_MODE *ModeOf(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle) {
  VOID *p = nullptr;
  if (EFI_ERROR(bs->HandleProtocol(handle, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &p)) || p == nullptr) return nullptr;
  return static_cast<EFI_SIMPLE_NETWORK_PROTOCOL *>(p)->Mode;
}

BOOLEAN SameInterface(const EFI_SIMPLE_NETWORK_MODE *a, const EFI_SIMPLE_NETWORK_MODE *b) {
  if (a == b) return TRUE;
  UINT32 size = a->HwAddressSize;
  if (size == 0 || size != b->HwAddressSize || size > sizeof(a->PermanentAddress.Addr)) return FALSE;
  for (UINT32 i = 0; i < size; ++i) {
    if (a->PermanentAddress.Addr[i] != b->PermanentAddress.Addr[i]) return FALSE;
  }
  return TRUE;
}

// One card may show on several handles: the firmware's network boot puts
// the card's EFI_SIMPLE_NETWORK_PROTOCOL on its IPv4 and IPv6 children too.
// A card is counted once, by its permanent hardware address.
InterfaceCount CountInterfaces(EFI_BOOT_SERVICES *bs) {
  InterfaceCount count = {0, 0, 0};
  UINTN n = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, nullptr, &n, &handles)) ||
      handles == nullptr) {
    return count;
  }
  for (UINTN i = 0; i < n; ++i) {
    const EFI_SIMPLE_NETWORK_MODE *mode = ModeOf(bs, handles[i]);
    if (mode == nullptr) continue;
    BOOLEAN seen = FALSE;
    for (UINTN j = 0; j < i && !seen; ++j) {
      const EFI_SIMPLE_NETWORK_MODE *earlier = ModeOf(bs, handles[j]);
      seen = earlier != nullptr && SameInterface(earlier, mode);
    }
    if (seen) continue;
    ++count.Found;
    if (!mode->MediaPresentSupported) {
      ++count.LinkUnknown;
    } else if (mode->MediaPresent) {
      ++count.WithLink;
    }
  }
  bs->FreePool(handles);
  return count;
}

NetworkConnectProtocol *Connector(EFI_BOOT_SERVICES *bs) {
  VOID *p = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kNetworkConnectProtocolGuid, nullptr, &p))) return nullptr;
  return static_cast<NetworkConnectProtocol *>(p);
}

// The interfaces as EFI_SIMPLE_NETWORK_PROTOCOL shows them: for a platform
// that offers no connection of its own.
VOID ReportInterfaces(const CHAR16 *title) {
  NetworkSettings *self = gNetworkSettings;
  InterfaceCount count = CountInterfaces(self->BootServices);
  if (count.Found == 0) {
    const CHAR16 *lines[] = {u"No network interface was found on this machine.", u"No connection was tried.", nullptr};
    ShowMessage(self->BootServices, title, lines);
  } else if (count.WithLink == 0 && count.LinkUnknown == 0) {
    const CHAR16 *lines[] = {u"The network interface has no link: check the network cable.",
                             u"No connection was tried.", nullptr};
    ShowMessage(self->BootServices, title, lines);
  } else {
    LineText found;
    found.AddNumber(count.Found).Add(count.Found == 1 ? u" network interface, " : u" network interfaces, ");
    found.AddNumber(count.WithLink).Add(u" with a link");
    if (count.LinkUnknown != 0) found.Add(u", ").AddNumber(count.LinkUnknown).Add(u" that cannot tell");
    found.Add(u".");
    const CHAR16 *lines[] = {found.Text, u"This platform offers no connection from Setup; none was tried.", nullptr};
    ShowMessage(self->BootServices, title, lines);
  }
}

// What a failed exchange with Server means, in words.
const CHAR16 *ExchangeFailure(EFI_STATUS status) {
  switch (status) {
    case EFI_NOT_FOUND: return u"No network interface was found on this machine.";
    case EFI_NO_MEDIA: return u"The network interface has no link: check the network cable.";
    case EFI_NO_MAPPING: return u"The server's name could not be resolved.";
    case EFI_TIMEOUT: return u"The server accepted the connection but sent nothing.";
    default: return u"The server refused the connection or did not answer.";
  }
}

LineText ServerLine(const CHAR16 *lead, const ConfiguredServer &server) {
  LineText line;
  line.Add(lead).AddAscii(server.Host, sizeof(server.Host)).Add(u":").AddNumber(server.Port);
  return line;
}

EFI_STATUS TestConnection() {
  NetworkSettings *self = gNetworkSettings;
  const CHAR16 *title = u"Test Network Connection";
  NetworkConnectProtocol *connector = Connector(self->BootServices);
  if (connector == nullptr) {
    ReportInterfaces(title);
    return EFI_SUCCESS;
  }
  ConfiguredServer server;
  ReadConfiguredServer(self->BootServices, self->RuntimeServices, &server);
  if (server.Source == ServerSource::None) {
    const CHAR16 *lines[] = {u"No server is configured: set a proxy server, or a custom URL as the BIOS Source.",
                             u"No connection was tried.", nullptr};
    ShowMessage(self->BootServices, title, lines);
    return EFI_SUCCESS;
  }
  UINTN none = 0;
  EFI_STATUS status = connector->Exchange(connector, server.Host, server.Port, nullptr, 0, nullptr, &none);
  LineText where = ServerLine(server.Source == ServerSource::Proxy ? u"Proxy server " : u"Update server ", server);
  if (status == EFI_SUCCESS || status == EFI_TIMEOUT) {
    where.Add(u": connected.");
    const CHAR16 *lines[] = {where.Text, nullptr};
    ShowMessage(self->BootServices, title, lines);
  } else {
    where.Add(u":");
    const CHAR16 *lines[] = {where.Text, ExchangeFailure(status), nullptr};
    ShowMessage(self->BootServices, title, lines);
  }
  return EFI_SUCCESS;
}

// The request of the listing: the URL's path to the server itself, the whole
// URL to a proxy.
UINTN ListingRequest(const ConfiguredServer &server, UINT8 *request, UINTN size) {
  CHAR8 host[kServerHostSize];
  UINT16 port = 0;
  const CHAR8 *path = nullptr;
  if (!SplitUrl(server.Url, host, sizeof(host), &port, &path)) return 0;
  const CHAR8 *target = server.Source == ServerSource::Proxy ? server.Url : path;
  const CHAR8 *parts[] = {"GET ", target, " HTTP/1.0\r\nHost: ", host, "\r\nConnection: close\r\n\r\n"};
  UINTN used = 0;
  for (const CHAR8 *part : parts) {
    for (UINTN i = 0; part[i] != 0; ++i) {
      if (used == size) return 0;
      request[used++] = static_cast<UINT8>(part[i]);
    }
  }
  return used;
}

constexpr UINTN kListingRequestMax = 1024;
constexpr UINTN kListingResponseMax = 1024;

EFI_STATUS CheckForUpdates(EFI_QUESTION_ID question) {
  NetworkSettings *self = gNetworkSettings;
  EFI_BOOT_SERVICES *bs = self->BootServices;
  const CHAR16 *title = question == question_id::kCheckSupportSite ? u"Check the Support Site for BIOS Updates"
                                                                   : u"Check the Network for BIOS Updates";
  if (question == question_id::kCheckSupportSite) {
    const CHAR16 *lines[] = {u"This platform has no support site address.",
                             u"Set the BIOS Source to a custom URL to check a server of your own.",
                             u"Nothing was checked.", nullptr};
    ShowMessage(bs, title, lines);
    return EFI_SUCCESS;
  }
  NetworkConnectProtocol *connector = Connector(bs);
  if (connector == nullptr) {
    ReportInterfaces(title);
    return EFI_SUCCESS;
  }
  ConfiguredServer server;
  ReadConfiguredServer(bs, self->RuntimeServices, &server);
  if (server.Url[0] == 0 || server.Source == ServerSource::None) {
    const CHAR16 *lines[] = {server.Url[0] != 0 && server.ProxyOn
                                 ? u"Proxy Server is on, but no proxy server is set: edit the proxy server first."
                                 : u"No custom URL is set: edit the custom URL first.",
                             u"Nothing was checked.", nullptr};
    ShowMessage(bs, title, lines);
    return EFI_SUCCESS;
  }
  auto *request = static_cast<UINT8 *>(AllocateZeroed(bs, kListingRequestMax + kListingResponseMax));
  if (request == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT8 *response = request + kListingRequestMax;
  UINTN requestSize = ListingRequest(server, request, kListingRequestMax);
  UINTN responseSize = kListingResponseMax;
  EFI_STATUS status = requestSize == 0 ? EFI_INVALID_PARAMETER
                                       : connector->Exchange(connector, server.Host, server.Port, request, requestSize,
                                                             response, &responseSize);
  UINT16 major = 0, minor = 0;
  BOOLEAN listed = !EFI_ERROR(status) && ParseListing(response, responseSize, &major, &minor);
  bs->FreePool(request);
  LineText where = ServerLine(u"Server ", server);
  if (EFI_ERROR(status)) {
    const CHAR16 *lines[] = {where.Text, ExchangeFailure(status), u"Nothing was checked.", nullptr};
    ShowMessage(bs, title, lines);
    return EFI_SUCCESS;
  }
  if (!listed) {
    const CHAR16 *lines[] = {where.Text, u"The server lists no BIOS version.", nullptr};
    ShowMessage(bs, title, lines);
    return EFI_SUCCESS;
  }
  UINT16 installedMajor = 0, installedMinor = 0;
  BOOLEAN known = InstalledBiosVersion(bs, &installedMajor, &installedMinor);
  LineText found;
  found.Add(u"The server lists version ").AddNumber(major).Add(u".").AddNumber(minor);
  LineText installed;
  installed.Add(u"Installed: ").AddNumber(installedMajor).Add(u".").AddNumber(installedMinor);
  BOOLEAN newer = known && (major > installedMajor || (major == installedMajor && minor > installedMinor));
  const CHAR16 *verdict = !known  ? u"The installed version is not known; nothing was downloaded."
                          : newer ? u"A newer BIOS is available; nothing was downloaded."
                                  : u"No newer BIOS is available.";
  const CHAR16 *lines[] = {where.Text, found.Text, known ? installed.Text : verdict, known ? verdict : nullptr,
                           nullptr};
  ShowMessage(bs, title, lines);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI NetworkTextEntryHandler(HandlerArgs *Args) {
  const TextEntry *entry = Args != nullptr ? EntryOf(Args->QuestionId) : nullptr;
  if (entry == nullptr || gNetworkSettings == nullptr) return EFI_INVALID_PARAMETER;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  return EditEntry(*entry);
}

EFI_STATUS EFIAPI TestNetworkConnectionHandler(HandlerArgs *Args) {
  if (Args == nullptr || Args->QuestionId != question_id::kTestNetwork || gNetworkSettings == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  return TestConnection();
}

EFI_STATUS EFIAPI UpdateCheckHandler(HandlerArgs *Args) {
  if (Args == nullptr || gNetworkSettings == nullptr ||
      (Args->QuestionId != question_id::kCheckSupportSite && Args->QuestionId != question_id::kCheckNetwork)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  return CheckForUpdates(Args->QuestionId);
}

EFI_STATUS InstallNetworkSettings(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *self = static_cast<NetworkSettings *>(AllocateZeroed(bs, sizeof(NetworkSettings)));
  if (self == nullptr) return EFI_OUT_OF_RESOURCES;
  self->BootServices = bs;
  self->RuntimeServices = SystemTable->RuntimeServices;
  UINTN registered = 0;
  for (; registered < sizeof(kEntries) / sizeof(kEntries[0]) && !EFI_ERROR(status); ++registered) {
    status = registry->RegisterQuestionHandler(kEntries[registered].Question, NetworkTextEntryHandler);
  }
  if (!EFI_ERROR(status))
    status = registry->RegisterQuestionHandler(question_id::kTestNetwork, TestNetworkConnectionHandler);
  if (!EFI_ERROR(status))
    status = registry->RegisterQuestionHandler(question_id::kCheckSupportSite, UpdateCheckHandler);
  if (!EFI_ERROR(status)) status = registry->RegisterQuestionHandler(question_id::kCheckNetwork, UpdateCheckHandler);
  if (EFI_ERROR(status)) {
    for (const TextEntry &e : kEntries) registry->UnregisterQuestionHandler(e.Question, NetworkTextEntryHandler);
    registry->UnregisterQuestionHandler(question_id::kTestNetwork, TestNetworkConnectionHandler);
    registry->UnregisterQuestionHandler(question_id::kCheckSupportSite, UpdateCheckHandler);
    bs->FreePool(self);
    return status;
  }
  gNetworkSettings = self;
  return EFI_SUCCESS;
}

}  // namespace platform
