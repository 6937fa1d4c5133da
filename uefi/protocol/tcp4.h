// EFI_TCP4_PROTOCOL and its service binding: an active TCP connection over
// IPv4, as the companion uses it to reach a server from Setup on real
// firmware (connect, send, receive until the server closes, close).
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID = {
    0x00720665, 0x67eb, 0x4a99, {0xba, 0xf7, 0xd3, 0xc3, 0x3a, 0x1c, 0x7c, 0xc9}};
constexpr EFI_GUID EFI_TCP4_PROTOCOL_GUID = {
    0x65530bc7, 0xa359, 0x410f, {0xb0, 0x10, 0x5a, 0xad, 0xc7, 0xec, 0x2b, 0x62}};

// The network status codes of the connection tokens.
constexpr EFI_STATUS EFI_NETWORK_UNREACHABLE = EfiError(100);
constexpr EFI_STATUS EFI_HOST_UNREACHABLE = EfiError(101);
constexpr EFI_STATUS EFI_CONNECTION_FIN = EfiError(104);
constexpr EFI_STATUS EFI_CONNECTION_RESET = EfiError(105);
constexpr EFI_STATUS EFI_CONNECTION_REFUSED = EfiError(106);

struct EFI_SERVICE_BINDING_PROTOCOL {
  EFI_STATUS(EFIAPI *CreateChild)(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle);
  EFI_STATUS(EFIAPI *DestroyChild)(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle);
};

struct EFI_IPv4_ADDRESS {
  UINT8 Addr[4];
};

struct EFI_TCP4_ACCESS_POINT {
  BOOLEAN UseDefaultAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT16 StationPort;
  EFI_IPv4_ADDRESS RemoteAddress;
  UINT16 RemotePort;
  BOOLEAN ActiveFlag;
};
static_assert(offsetof(EFI_TCP4_ACCESS_POINT, StationPort) == 10);
static_assert(sizeof(EFI_TCP4_ACCESS_POINT) == 20);

struct EFI_TCP4_CONFIG_DATA {
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  EFI_TCP4_ACCESS_POINT AccessPoint;
  VOID *ControlOption;  // EFI_TCP4_OPTION; null takes the defaults
};
static_assert(offsetof(EFI_TCP4_CONFIG_DATA, ControlOption) == 24);

struct EFI_TCP4_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
};

struct EFI_TCP4_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};

// Transmit and receive data share this layout (Push/Urgent; UrgentFlag).
struct EFI_TCP4_IO_DATA {
  BOOLEAN Flag0;
  BOOLEAN Flag1;  // transmit: Urgent; receive: unused
  UINT32 DataLength;
  UINT32 FragmentCount;
  EFI_TCP4_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_TCP4_IO_DATA, DataLength) == 4);
static_assert(offsetof(EFI_TCP4_IO_DATA, FragmentTable) == 16);

struct EFI_TCP4_IO_TOKEN {
  EFI_TCP4_COMPLETION_TOKEN CompletionToken;
  EFI_TCP4_IO_DATA *Packet;
};

struct EFI_TCP4_CLOSE_TOKEN {
  EFI_TCP4_COMPLETION_TOKEN CompletionToken;
  BOOLEAN AbortOnClose;
};

struct EFI_TCP4_PROTOCOL {
  VOID *GetModeData;
  EFI_STATUS(EFIAPI *Configure)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONFIG_DATA *TcpConfigData);
  VOID *Routes;
  EFI_STATUS(EFIAPI *Connect)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_COMPLETION_TOKEN *ConnectionToken);
  VOID *Accept;
  EFI_STATUS(EFIAPI *Transmit)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token);
  EFI_STATUS(EFIAPI *Receive)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token);
  EFI_STATUS(EFIAPI *Close)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CLOSE_TOKEN *CloseToken);
  EFI_STATUS(EFIAPI *Cancel)(EFI_TCP4_PROTOCOL *This, EFI_TCP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Poll)(EFI_TCP4_PROTOCOL *This);
};
