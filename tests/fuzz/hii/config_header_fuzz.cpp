// Fuzz target: configuration headers and hex texts as the routing protocol
// and the browser hand them to the driver. Any input must parse or be
// refused without reading past its terminator and without leaking pool.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/core/globals.h"
#include "driver/hii/config_string.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "tests/fuzz/driver_on_one_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  host::Boot &boot = fuzz_support::DriverOnOneBoot();

  // The input as UCS-2 in a buffer of exactly its characters and a NUL, so
  // that the sanitizer sees any read past the terminator.
  size_t count = size / 2;
  std::unique_ptr<CHAR16[]> text(new CHAR16[count + 1]);
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<CHAR16>(data[2 * i] | (data[2 * i + 1] << 8));
  text[count] = 0;

  size_t blocks = boot.GetPool().LiveBlocks();
  EFI_GUID guid;
  CHAR16 *name = nullptr;
  EFI_STATUS parsed = ParseConfigHeader(text.get(), &guid, &name);
  // A header taken as valid has a GUID of exactly 32 hex digits.
  if (parsed == EFI_SUCCESS) {
    for (size_t i = 5; i < 37; ++i) {
      CHAR16 c = text[i];
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) abort();
    }
  }
  PoolFree(name);
  if (boot.GetPool().LiveBlocks() != blocks) abort();

  UINT8 bytes[8];
  UINTN length = sizeof(bytes);
  HexToBytes(bytes, &length, text.get(), nullptr);
  CHAR16 decoded[8];
  UINTN decodedSize = sizeof(decoded);
  DecodeHexName(decoded, &decodedSize, text.get());
  FindOffsetKeyword(text.get());
  return 0;
}
