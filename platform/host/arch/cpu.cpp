// The processor interface on the host: CPUID leaf 1 and the microcode
// revision come from the profile of the machine that is booting (zero
// without one). Model-specific register 0x8B behaves as on hardware: a
// CPUID leaf 1 loads the revision into bits 63..32, a write stores the
// value written. Other leaves answer zero; other registers are not
// emulated: reading or writing one records an error on the boot.
#include <string>

#include "driver/arch/cpu.h"
#include "platform/host/boot.h"
#include "platform/host/profile/profile_setup.h"

namespace {

// Per boot: the register as the firmware left it before the driver started.
struct ProcessorState {
  bool loaded = false;
  UINT64 biosSignId = 0;
};

host::ProcessorProfile ProfileOf(host::Boot &boot) {
  const host::PlatformProfile *profile = host::MachineProfile(boot.GetMachine());
  return profile != nullptr ? profile->processor : host::ProcessorProfile{};
}

ProcessorState &StateOf(host::Boot &boot) {
  ProcessorState &state = boot.State<ProcessorState>();
  if (!state.loaded) {
    state.biosSignId = static_cast<UINT64>(ProfileOf(boot).microcodeRevision) << 32;
    state.loaded = true;
  }
  return state;
}

}  // namespace

VOID CpuId(UINT32 Leaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 regs[4] = {0, 0, 0, 0};
  if (host::Boot::HasCurrent()) {
    host::Boot &boot = host::Boot::Current();
    if (Leaf == 1) {
      host::ProcessorProfile cpu = ProfileOf(boot);
      for (int i = 0; i < 4; ++i) regs[i] = cpu.cpuid1[i];
      StateOf(boot).biosSignId = static_cast<UINT64>(cpu.microcodeRevision) << 32;
    }
  }
  if (Eax != nullptr) *Eax = regs[0];
  if (Ebx != nullptr) *Ebx = regs[1];
  if (Ecx != nullptr) *Ecx = regs[2];
  if (Edx != nullptr) *Edx = regs[3];
}

UINT64 ReadMsr(UINT32 Index) {
  if (!host::Boot::HasCurrent()) return 0;
  host::Boot &boot = host::Boot::Current();
  if (Index != kMsrBiosSignId) {
    boot.RecordError("RDMSR of a register the host does not emulate: " + std::to_string(Index));
    return 0;
  }
  return StateOf(boot).biosSignId;
}

VOID WriteMsr(UINT32 Index, UINT64 Value) {
  if (!host::Boot::HasCurrent()) return;
  host::Boot &boot = host::Boot::Current();
  if (Index != kMsrBiosSignId) {
    boot.RecordError("WRMSR of a register the host does not emulate: " + std::to_string(Index));
    return;
  }
  StateOf(boot).biosSignId = Value;
}
