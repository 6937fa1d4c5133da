// A machine as the Setup driver finds it on a real platform: the HII services
// with the form browser, the platform components, and the variables a
// platform creates before Setup first runs (every varstore of the driver's
// forms at its defaults, the factory data of the profile).
//
//   host::Machine machine(nvPath);
//   host::PrepareSetupMachine(machine);           // default profile
//   host::Boot boot(machine);
//   boot.StartDriver();                          // HII, components, then the driver
//   host::SignalSetupInfoReady(boot);            // the platform's "ready" signal
#pragma once

#include "platform/host/machine.h"
#include "platform/host/profile/profile.h"

namespace host {

// The profile with every varstore of the driver's forms added at its
// defaults (those the profile does not hold already).
PlatformProfile WithSetupFormDefaults(PlatformProfile profile);

// Adds the HII platform and the platform set-up of Profile to Machine.
void PrepareSetupMachine(Machine &machine, PlatformProfile profile = DefaultProfile());

}  // namespace host
