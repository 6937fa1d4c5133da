// One host boot for a whole fuzz run. The targets that call driver code
// without its entry point reset the driver's globals for each input, so that
// every input finds the driver as just started, with the boot's services.
#pragma once

#include "driver/base/memory.h"
#include "driver/base/services.h"
#include "driver/core/globals.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"

namespace fuzz_support {

inline host::Boot &OneBoot() {
  static host::Machine *machine = new host::Machine("");
  static host::Boot *boot = new host::Boot(*machine);
  return *boot;
}

// OneBoot with the driver's state zeroed but for the boot's service tables.
inline host::Boot &DriverOnOneBoot() {
  host::Boot &boot = OneBoot();
  MemZero(&gDriver, sizeof(gDriver));
  MemZero(&gServices, sizeof(gServices));
  gServices.BootServices = boot.BootServices();
  gServices.RuntimeServices = boot.RuntimeServices();
  return boot;
}

}  // namespace fuzz_support
