#include "platform/components/password_service/hardware_random.h"

#include "platform/components/crypto/sha256.h"

namespace platform {
namespace {

constexpr UINT32 kRdrandBit = 1u << 30;  // CPUID leaf 1, ECX
// The instruction may fail for a moment while its pool refills; a few
// retries are what the processor makers advise before giving up.
constexpr UINTN kRetries = 10;

BOOLEAN HasRdrand() {
#if defined(__x86_64__)
  UINT32 eax = 1, ebx = 0, ecx = 0, edx = 0;
  __asm__ volatile("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
  return (ecx & kRdrandBit) != 0 ? TRUE : FALSE;
#else
  return FALSE;
#endif
}

BOOLEAN Rdrand64(UINT64 *value) {
#if defined(__x86_64__)
  for (UINTN i = 0; i < kRetries; ++i) {
    UINT8 ok = 0;
    UINT64 drawn = 0;
    __asm__ volatile("rdrand %0; setc %1" : "=&r"(drawn), "=q"(ok) : : "cc");
    *value = drawn;
    if (ok != 0) return TRUE;
  }
#endif
  *value = 0;
  return FALSE;
}

}  // namespace

BOOLEAN ReadHardwareRandom(UINT8 *Out, UINTN Size) {
  if (Out == nullptr || !HasRdrand()) return FALSE;
  for (UINTN done = 0; done < Size;) {
    UINT64 value = 0;
    if (!Rdrand64(&value)) {
      SecureZero(Out, Size);
      return FALSE;
    }
    for (UINTN i = 0; i < sizeof(value) && done < Size; ++i, ++done) Out[done] = static_cast<UINT8>(value >> (8 * i));
    SecureZero(&value, sizeof(value));
  }
  return TRUE;
}

}  // namespace platform
