// Fuzz target: format texts of any shape through the format engine. Byte 0
// of the input sizes the output buffer (a pool-free heap block of exactly
// that size, so the sanitizer sees any write past it); the rest is the
// format, once as UCS-2 and once as ASCII. At most kDirectives directives
// are kept, so no format takes more than the argument slots passed: every
// slot is the address of a block that reads as an empty-ended text, a GUID
// and a time alike.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/base/format.h"

namespace {

constexpr size_t kSlots = 24;  // the arguments each call passes

struct Argument {
  alignas(8) uint8_t Bytes[64];
};

Argument gArgument = {{'A', 0, 'b', 0, 0, 0, 0, 0, 0x12, 0x34}};

// Format characters before the '%' or '*' that would make kSlots + 1.
size_t KeptLength(const uint8_t *format, size_t count, size_t width) {
  size_t slots = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = format[i * width];
    bool marks = (c == '%' || c == '*') && (width == 1 || format[i * width + 1] == 0);
    if (marks && ++slots > kSlots) return i;
  }
  return count;
}

template <typename Char>
void CheckOutput(const Char *buffer, size_t capacity, UINTN written) {
  if (capacity == 0) {
    if (written != 0) abort();
    return;
  }
  if (written >= capacity || buffer[written] != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  size_t outBytes = data[0];
  const uint8_t *format = data + 1;
  size_t formatBytes = size - 1;
  void *a = &gArgument;

  {
    size_t count = KeptLength(format, formatBytes / 2, 2);
    std::unique_ptr<CHAR16[]> text(new CHAR16[count + 1]);
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<CHAR16>(format[2 * i] | (format[2 * i + 1] << 8));
    text[count] = 0;
    std::unique_ptr<uint8_t[]> out(new uint8_t[outBytes == 0 ? 1 : outBytes]);
    auto *wide = reinterpret_cast<CHAR16 *>(out.get());
    UINTN written = FormatWide(outBytes == 0 ? nullptr : wide, outBytes, text.get(), a, a, a, a, a, a, a, a, a, a, a, a,
                               a, a, a, a, a, a, a, a, a, a, a, a);
    CheckOutput(wide, outBytes / 2, written);
  }
  {
    size_t count = KeptLength(format, formatBytes, 1);
    std::unique_ptr<CHAR8[]> text(new CHAR8[count + 1]);
    std::memcpy(text.get(), format, count);
    text[count] = 0;
    std::unique_ptr<CHAR8[]> out(new CHAR8[outBytes == 0 ? 1 : outBytes]);
    UINTN written = FormatNarrow(outBytes == 0 ? nullptr : out.get(), outBytes, text.get(), a, a, a, a, a, a, a, a, a,
                                 a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    CheckOutput(out.get(), outBytes, written);
  }
  return 0;
}
