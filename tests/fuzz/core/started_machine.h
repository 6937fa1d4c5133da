// The machine a fuzz target keeps for its whole run: the built-in Setup
// machine with the driver started and the light information service in
// place. Made at the first call and never freed (the run ends the process).
#pragma once

#include <cstdlib>

#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "tests/fuzz/core/light_info_service.h"

namespace fuzz_support {

inline host::Boot &StartedSetupMachine() {
  struct Machine {
    host::Machine Platform{""};
    host::Boot *Boot = nullptr;
  };
  static Machine *machine = [] {
    auto *m = new Machine;
    host::PrepareSetupMachine(m->Platform);
    m->Boot = new host::Boot(m->Platform);
    if (m->Boot->StartDriver() != EFI_SUCCESS) abort();
    UseLightInfoService(*m->Boot);
    return m;
  }();
  return *machine->Boot;
}

}  // namespace fuzz_support
