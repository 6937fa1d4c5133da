// Host EFI_RNG_PROTOCOL: random bytes from the host's own random source
// (getrandom), as a platform with a hardware generator offers them. GetInfo
// lists the raw algorithm; GetRNG takes a null algorithm (the default) or
// that one and refuses others with EFI_UNSUPPORTED.
//
//   host::AddRngProtocol(machine);   // set-up step "rng": installed every boot
#pragma once

#include "platform/host/machine.h"

namespace host {

void AddRngProtocol(Machine &machine);

}  // namespace host
