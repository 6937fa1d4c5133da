// The processor interface on real firmware: the instructions themselves.
#include "driver/arch/cpu.h"

VOID CpuId(UINT32 Leaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 a = 0, b = 0, c = 0, d = 0;
  // ECX is an input as well: leaves that have subleaves answer for subleaf 0 and not for whatever
  // the register held.
  __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(Leaf), "c"(0));
  if (Eax != nullptr) *Eax = a;
  if (Ebx != nullptr) *Ebx = b;
  if (Ecx != nullptr) *Ecx = c;
  if (Edx != nullptr) *Edx = d;
}

UINT64 ReadMsr(UINT32 Index) {
  UINT32 low = 0, high = 0;
  __asm__ __volatile__("rdmsr" : "=a"(low), "=d"(high) : "c"(Index));
  // EDX holds the upper half: high 1 and low 2 give 0x100000002.
  return (static_cast<UINT64>(high) << 32) | low;
}

VOID WriteMsr(UINT32 Index, UINT64 Value) {
  // The memory clobber keeps the compiler from moving memory accesses across the write.
  __asm__ __volatile__("wrmsr"
                       :
                       : "c"(Index), "a"(static_cast<UINT32>(Value)), "d"(static_cast<UINT32>(Value >> 32))
                       : "memory");
}
