// The network update settings of the Main formset, served by the platform
// through the callback registry. The text entries
//
//   "Edit Custom URL"       VoNetBiosUpdateServerBaseUserDefinedUrl
//   "Edit Proxy Server"     VoNetworkTransferOptProxyServer
//   "DNS Addresses"         VoNetworkTransferOptDns (its own GUID)
//   "IPv4 Address"          VoNetworkTransferOptStaticIp
//   "IPv4 Subnet Mask"      VoNetworkTransferOptStaticMask
//   "IPv4 Gateway"          VoNetworkTransferOptStaticGateway
//   "Minimum BIOS version"  BiosMajorMinorVersion
//
// show the current value, read a new one through the text entry dialog,
// check it (typed_addresses.h) and store it: the 512-byte stores hold the
// text as NUL-terminated UCS-2 (at most 255 characters, the rest zero),
// BiosMajorMinorVersion the major and the minor number as two 16-bit
// values. An empty entry clears a text; a refused one says why and changes
// nothing. The value is written when it is confirmed: no question is bound
// to these stores, so the browser holds no copy of them to save later.
//
// "Test Network Connection" connects to the configured server
// (update_server.h) through the platform's NetworkConnectProtocol and says
// what happened: connected, refused or unanswered, no interface, no link.
// "Check the Network for BIOS Updates" asks the custom URL's server
// for its listing and says whether it names a newer version than the
// installed one; nothing is downloaded or run. "Check the Support
// Site for BIOS Updates" says that this platform has no support site. A
// platform without NetworkConnectProtocol gets the interfaces that
// EFI_SIMPLE_NETWORK_PROTOCOL shows (none on a machine without a network
// card) and no connection is tried. Handlers act on the user's selection
// (CHANGING) only.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"
#include "uefi/system_table.h"

namespace platform {

// Registers the handlers with the callback registry (installed before).
// Once per boot; a failed registration leaves none registered.
EFI_STATUS InstallNetworkSettings(EFI_SYSTEM_TABLE *SystemTable);

// The handlers as registered (tests call them directly).
EFI_STATUS EFIAPI NetworkTextEntryHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI TestNetworkConnectionHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI UpdateCheckHandler(HandlerArgs *Args);

}  // namespace platform
