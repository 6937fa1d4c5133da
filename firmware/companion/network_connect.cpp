#include "firmware/companion/network_connect.h"

#include "platform/components/network_settings/typed_addresses.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "uefi/platform/network_connect_protocol.h"
#include "uefi/protocol/simple_network.h"
#include "uefi/protocol/tcp4.h"

namespace {

// How long each step may take: the firmware's own address (DHCP), the
// connection, and each read of the server's answer.
constexpr UINTN kAddressWaitMs = 8000;
constexpr UINTN kStepWaitMs = 5000;
constexpr UINTN kPollMs = 10;
constexpr UINTN kTextStoreSize = 512;

EFI_BOOT_SERVICES *gBoot = nullptr;
EFI_RUNTIME_SERVICES *gRuntime = nullptr;

VOID EFIAPI MarkDone(EFI_EVENT, VOID *Context) { *static_cast<volatile BOOLEAN *>(Context) = TRUE; }

// Dotted Host into a TCP4 address.
BOOLEAN DottedAddress(const CHAR8 *host, EFI_IPv4_ADDRESS *address) {
  CHAR16 text[16];
  UINTN n = 0;
  for (; host[n] != 0; ++n) {
    if (n + 1 >= sizeof(text) / sizeof(text[0])) return FALSE;
    text[n] = static_cast<CHAR16>(static_cast<UINT8>(host[n]));
  }
  text[n] = 0;
  UINT32 value = 0;
  if (!platform::ParseIpv4(text, &value, nullptr)) return FALSE;
  for (UINTN i = 0; i < 4; ++i) address->Addr[i] = static_cast<UINT8>(value >> (24 - 8 * i));
  return TRUE;
}

// The address Setup keeps in one of its 512-byte text stores.
BOOLEAN StoredAddress(const CHAR16 *name, EFI_IPv4_ADDRESS *address) {
  UINT8 data[kTextStoreSize];
  UINTN size = sizeof(data);
  EFI_GUID guid = platform::kSetupVariableGuid;
  if (gRuntime->GetVariable(name, &guid, nullptr, &size, data) != EFI_SUCCESS || size != sizeof(data)) return FALSE;
  CHAR8 text[16];
  UINTN n = 0;
  for (; n + 1 < sizeof(text) && data[2 * n] != 0 && data[2 * n + 1] == 0; ++n)
    text[n] = static_cast<CHAR8>(data[2 * n]);
  text[n] = 0;
  return DottedAddress(text, address);
}

BOOLEAN ManualIpv4() {
  UINT8 method = 0;
  UINTN size = sizeof(method);
  EFI_GUID guid = platform::kSetupVariableGuid;
  return gRuntime->GetVariable(u"VoNetworkTransferOptIpConfigMethods", &guid, nullptr, &size, &method) == EFI_SUCCESS &&
         method == 1;
}

// EFI_NOT_FOUND without an interface, EFI_NO_MEDIA when none has a link.
EFI_STATUS InterfaceState() {
  UINTN n = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBoot->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, nullptr, &n, &handles)) ||
      handles == nullptr) {
    return EFI_NOT_FOUND;
  }
  BOOLEAN link = FALSE;
  for (UINTN i = 0; i < n && !link; ++i) {
    VOID *p = nullptr;
    if (EFI_ERROR(gBoot->HandleProtocol(handles[i], &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &p)) || p == nullptr) continue;
    const EFI_SIMPLE_NETWORK_MODE *mode = static_cast<EFI_SIMPLE_NETWORK_PROTOCOL *>(p)->Mode;
    link = mode != nullptr && (!mode->MediaPresentSupported || mode->MediaPresent);
  }
  gBoot->FreePool(handles);
  return link ? EFI_SUCCESS : EFI_NO_MEDIA;
}

// One TCP connection: the child of the first TCP4 service binding, an
// event per token and the flags their notifications set.
struct Connection {
  EFI_SERVICE_BINDING_PROTOCOL *Binding;
  EFI_HANDLE Child;
  EFI_TCP4_PROTOCOL *Tcp;
  EFI_EVENT Event;
  volatile BOOLEAN Done;
};

// Waits until the token's event was signalled (polling the connection so
// that it moves on); EFI_TIMEOUT after Ms.
EFI_STATUS Wait(Connection &c, EFI_TCP4_COMPLETION_TOKEN &token, UINTN ms) {
  for (UINTN waited = 0; waited < ms; waited += kPollMs) {
    c.Tcp->Poll(c.Tcp);
    if (c.Done) return token.Status;
    gBoot->Stall(kPollMs * 1000);
  }
  c.Tcp->Cancel(c.Tcp, &token);
  return EFI_TIMEOUT;
}

EFI_STATUS Start(Connection &c, EFI_TCP4_COMPLETION_TOKEN &token) {
  c.Done = FALSE;
  token.Event = c.Event;
  token.Status = EFI_NOT_READY;
  return EFI_SUCCESS;
}

EFI_STATUS Open(Connection &c, const EFI_IPv4_ADDRESS &server, UINT16 port) {
  UINTN n = 0;
  EFI_HANDLE *bindings = nullptr;
  if (EFI_ERROR(
          gBoot->LocateHandleBuffer(ByProtocol, &EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID, nullptr, &n, &bindings)) ||
      bindings == nullptr || n == 0) {
    return EFI_NOT_FOUND;  // no network stack on the interfaces
  }
  VOID *p = nullptr;
  EFI_STATUS status = gBoot->HandleProtocol(bindings[0], &EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID, &p);
  gBoot->FreePool(bindings);
  if (EFI_ERROR(status) || p == nullptr) return EFI_NOT_FOUND;
  c.Binding = static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(p);
  status = c.Binding->CreateChild(c.Binding, &c.Child);
  if (EFI_ERROR(status)) return status;
  p = nullptr;
  status = gBoot->HandleProtocol(c.Child, &EFI_TCP4_PROTOCOL_GUID, &p);
  if (EFI_ERROR(status) || p == nullptr) return EFI_NOT_FOUND;
  c.Tcp = static_cast<EFI_TCP4_PROTOCOL *>(p);
  status = gBoot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, MarkDone, const_cast<BOOLEAN *>(&c.Done), &c.Event);
  if (EFI_ERROR(status)) return status;

  EFI_TCP4_CONFIG_DATA config = {};
  config.TimeToLive = 64;
  config.AccessPoint.ActiveFlag = TRUE;
  config.AccessPoint.RemoteAddress = server;
  config.AccessPoint.RemotePort = port;
  config.AccessPoint.UseDefaultAddress =
      ManualIpv4() && StoredAddress(u"VoNetworkTransferOptStaticIp", &config.AccessPoint.StationAddress) &&
              StoredAddress(u"VoNetworkTransferOptStaticMask", &config.AccessPoint.SubnetMask)
          ? FALSE
          : TRUE;
  // The firmware's default address may still be on its way (DHCP).
  for (UINTN waited = 0;; waited += 100) {
    status = c.Tcp->Configure(c.Tcp, &config);
    if (status != EFI_NO_MAPPING || waited >= kAddressWaitMs) break;
    gBoot->Stall(100 * 1000);
  }
  if (EFI_ERROR(status)) return status;

  EFI_TCP4_COMPLETION_TOKEN connect = {};
  Start(c, connect);
  status = c.Tcp->Connect(c.Tcp, &connect);
  if (!EFI_ERROR(status)) status = Wait(c, connect, kStepWaitMs);
  return status;
}

EFI_STATUS Send(Connection &c, const UINT8 *data, UINTN size) {
  EFI_TCP4_IO_DATA packet = {};
  packet.Flag0 = TRUE;  // push
  packet.DataLength = static_cast<UINT32>(size);
  packet.FragmentCount = 1;
  packet.FragmentTable[0].FragmentLength = static_cast<UINT32>(size);
  packet.FragmentTable[0].FragmentBuffer = const_cast<UINT8 *>(data);
  EFI_TCP4_IO_TOKEN token = {};
  Start(c, token.CompletionToken);
  token.Packet = &packet;
  EFI_STATUS status = c.Tcp->Transmit(c.Tcp, &token);
  if (!EFI_ERROR(status)) status = Wait(c, token.CompletionToken, kStepWaitMs);
  return status;
}

// Reads until the server closes, Size bytes arrived, or it is silent for
// the step's time; *Got is the count.
VOID ReceiveAll(Connection &c, UINT8 *buffer, UINTN size, UINTN *got) {
  *got = 0;
  while (*got < size) {
    EFI_TCP4_IO_DATA packet = {};
    packet.DataLength = static_cast<UINT32>(size - *got);
    packet.FragmentCount = 1;
    packet.FragmentTable[0].FragmentLength = packet.DataLength;
    packet.FragmentTable[0].FragmentBuffer = buffer + *got;
    EFI_TCP4_IO_TOKEN token = {};
    Start(c, token.CompletionToken);
    token.Packet = &packet;
    EFI_STATUS status = c.Tcp->Receive(c.Tcp, &token);
    if (!EFI_ERROR(status)) status = Wait(c, token.CompletionToken, kStepWaitMs);
    if (EFI_ERROR(status)) return;  // closed by the server, or silent
    *got += packet.DataLength <= size - *got ? packet.DataLength : size - *got;
  }
}

VOID Close(Connection &c) {
  if (c.Tcp != nullptr && c.Event != nullptr) {
    EFI_TCP4_CLOSE_TOKEN close = {};
    Start(c, close.CompletionToken);
    close.AbortOnClose = TRUE;
    if (!EFI_ERROR(c.Tcp->Close(c.Tcp, &close))) Wait(c, close.CompletionToken, kStepWaitMs);
  }
  if (c.Tcp != nullptr) c.Tcp->Configure(c.Tcp, nullptr);
  if (c.Child != nullptr) c.Binding->DestroyChild(c.Binding, c.Child);
  if (c.Event != nullptr) gBoot->CloseEvent(c.Event);
}

EFI_STATUS EFIAPI Exchange(NetworkConnectProtocol *This, const CHAR8 *Host, UINT16 Port, const UINT8 *Request,
                           UINTN RequestSize, UINT8 *Response, UINTN *ResponseSize) {
  if (This == nullptr || Host == nullptr || ResponseSize == nullptr || (Request == nullptr && RequestSize != 0) ||
      (Response == nullptr && *ResponseSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN room = *ResponseSize;
  *ResponseSize = 0;
  EFI_STATUS status = InterfaceState();
  if (EFI_ERROR(status)) return status;
  EFI_IPv4_ADDRESS server = {};
  if (!DottedAddress(Host, &server)) return EFI_NO_MAPPING;

  Connection c = {};
  status = Open(c, server, Port);
  if (EFI_ERROR(status)) status = EFI_NO_RESPONSE;
  if (!EFI_ERROR(status) && RequestSize != 0) status = Send(c, Request, RequestSize);
  if (!EFI_ERROR(status) && room != 0) {
    ReceiveAll(c, Response, room, ResponseSize);
    if (*ResponseSize == 0) status = EFI_TIMEOUT;
  }
  Close(c);
  return status;
}

}  // namespace

EFI_STATUS InstallNetworkConnect(EFI_SYSTEM_TABLE *SystemTable) {
  gBoot = SystemTable->BootServices;
  gRuntime = SystemTable->RuntimeServices;
  auto *protocol =
      static_cast<NetworkConnectProtocol *>(platform::AllocateZeroed(gBoot, sizeof(NetworkConnectProtocol)));
  if (protocol == nullptr) return EFI_OUT_OF_RESOURCES;
  protocol->Revision = 1;
  protocol->Exchange = Exchange;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      gBoot->InstallProtocolInterface(&handle, &kNetworkConnectProtocolGuid, EFI_NATIVE_INTERFACE, protocol);
  if (EFI_ERROR(status)) gBoot->FreePool(protocol);
  return status;
}
