// NetworkConnectProtocol: the platform's way to reach a server over TCP
// from Setup, where the firmware offers one. Setup's network entries use
// it to test the configured server and to ask an update server for its
// newest version; without it they report the machine's interfaces only.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kNetworkConnectProtocolGuid = {
    0xe81e80a0, 0x31db, 0x4e58, {0x9f, 0xba, 0x4b, 0x28, 0x3c, 0xdb, 0xab, 0x04}};

struct NetworkConnectProtocol;

// Opens a TCP connection to Host (ASCII, NUL-terminated: a dotted IPv4
// address or a name the platform can resolve) at Port, sends RequestSize
// bytes of Request (none when 0), then reads what the server sends until it
// closes the connection or *ResponseSize bytes arrived (*ResponseSize is
// set to the count; Response may be null with *ResponseSize 0 for a bare
// connection test), and closes.
//   EFI_SUCCESS      connected (and exchanged)
//   EFI_NOT_FOUND    the machine has no network interface
//   EFI_NO_MEDIA     the interface has no link
//   EFI_NO_MAPPING   the name could not be resolved
//   EFI_NO_RESPONSE  the server refused the connection or did not answer
//   EFI_TIMEOUT      connected, but the server sent nothing (it closed or
//                    did not answer in time)
using NetworkExchange = EFI_STATUS(EFIAPI *)(NetworkConnectProtocol *This, const CHAR8 *Host, UINT16 Port,
                                            const UINT8 *Request, UINTN RequestSize, UINT8 *Response,
                                            UINTN *ResponseSize);

struct NetworkConnectProtocol {
  UINT64 Revision;
  NetworkExchange Exchange;
};
