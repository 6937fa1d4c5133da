// The host's network stand-in: NetworkConnectProtocol over the host's own
// TCP sockets, so Setup's "Test Network Connection" and update check reach
// a real server. A machine has no network unless AddNetwork is called
// (setup-sim --network); with `link` false the interface is there without a
// link. Hosts are dotted IPv4 addresses or "localhost": the stand-in
// resolves no other names (EFI_NO_MAPPING). Connecting and each read wait
// at most `timeoutMs`.
//
//   host::AddNetwork(machine);                       // an interface with a link
//   host::AddNetwork(machine, {.link = false});      // a cable unplugged
#pragma once

#include <cstdint>

#include "platform/host/machine.h"

namespace host {

struct NetworkOptions {
  bool link = true;
  uint32_t timeoutMs = 2000;
};

// Adds the set-up step "network" that installs the protocol at every boot.
void AddNetwork(Machine &machine, NetworkOptions options = {});

}  // namespace host
