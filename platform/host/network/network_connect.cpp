#include "platform/host/network/network_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/boot.h"
#include "uefi/platform/network_connect_protocol.h"

namespace host {
namespace {

struct HostNetwork {
  NetworkConnectProtocol Protocol;  // first: This points here
  NetworkOptions Options;
};

struct BootNetwork {
  std::unique_ptr<HostNetwork> Network;
};

// Closes the socket on every path.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

bool Resolve(const CHAR8 *host, in_addr *address) {
  std::string name(reinterpret_cast<const char *>(host));
  if (name == "localhost") name = "127.0.0.1";
  return inet_pton(AF_INET, name.c_str(), address) == 1;
}

bool Wait(int fd, short events, uint32_t timeoutMs) {
  pollfd p{fd, events, 0};
  int r;
  do { r = poll(&p, 1, static_cast<int>(timeoutMs)); } while (r < 0 && errno == EINTR);
  return r > 0;
}

EFI_STATUS EFIAPI Exchange(NetworkConnectProtocol *This, const CHAR8 *Host, UINT16 Port, const UINT8 *Request,
                           UINTN RequestSize, UINT8 *Response, UINTN *ResponseSize) {
  if (This == nullptr || Host == nullptr || Port == 0 || ResponseSize == nullptr ||
      (RequestSize != 0 && Request == nullptr) || (*ResponseSize != 0 && Response == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  const NetworkOptions &options = reinterpret_cast<HostNetwork *>(This)->Options;
  UINTN capacity = *ResponseSize;
  *ResponseSize = 0;
  if (!options.link) return EFI_NO_MEDIA;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port);
  if (!Resolve(Host, &address.sin_addr)) return EFI_NO_MAPPING;

  Socket s;
  s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) return EFI_DEVICE_ERROR;
  if (connect(s.fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    if (errno != EINPROGRESS || !Wait(s.fd, POLLOUT, options.timeoutMs)) return EFI_NO_RESPONSE;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return EFI_NO_RESPONSE;
  }
  for (UINTN sent = 0; sent < RequestSize;) {
    if (!Wait(s.fd, POLLOUT, options.timeoutMs)) return EFI_TIMEOUT;
    ssize_t n = send(s.fd, Request + sent, RequestSize - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return EFI_NO_RESPONSE;
    sent += static_cast<UINTN>(n);
  }
  if (RequestSize == 0 && capacity == 0) return EFI_SUCCESS;  // a bare connection test
  while (*ResponseSize < capacity) {
    if (!Wait(s.fd, POLLIN, options.timeoutMs)) return *ResponseSize > 0 ? EFI_SUCCESS : EFI_TIMEOUT;
    ssize_t n = recv(s.fd, Response + *ResponseSize, capacity - *ResponseSize, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return *ResponseSize > 0 ? EFI_SUCCESS : EFI_NO_RESPONSE;
    if (n == 0) break;  // the server closed
    *ResponseSize += static_cast<UINTN>(n);
  }
  return *ResponseSize > 0 ? EFI_SUCCESS : EFI_TIMEOUT;
}

}  // namespace

void AddNetwork(Machine &machine, NetworkOptions options) {
  machine.AddSetupStep("network", [options](Boot &boot) {
    auto &network = boot.State<BootNetwork>().Network;
    network = std::make_unique<HostNetwork>();
    network->Protocol = {1, &Exchange};
    network->Options = options;
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status =
        boot.Handles().Install(&handle, &kNetworkConnectProtocolGuid, EFI_NATIVE_INTERFACE, &network->Protocol);
    if (EFI_ERROR(status)) boot.RecordError("network stand-in not installed: status " + std::to_string(status));
  });
}

}  // namespace host
