// Fuzz target: device paths as other components hand them over. Any input,
// in a buffer of exactly its size, is measured without reading past it; a
// path that ends inside the buffer measures the same without the size, and
// joining and appending it give paths of the lengths they must, leaking no
// pool.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/core/globals.h"
#include "driver/launch/device_path.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "tests/fuzz/driver_on_one_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  host::Boot &boot = fuzz_support::DriverOnOneBoot();

  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const auto *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes.get());

  UINTN length = GetDevicePathLengthWithin(path, size);
  if (length == 0) return 0;
  if (length > size || GetDevicePathLength(path) != length || !CheckDevicePath(path)) abort();

  size_t blocks = boot.GetPool().LiveBlocks();
  EFI_DEVICE_PATH_PROTOCOL *joined = JoinDevicePaths(path, path);
  if (joined == nullptr || GetDevicePathLength(joined) != 2 * length - 4) abort();
  PoolFree(joined);
  // The first node appended (a path that is only an end node appends it).
  EFI_DEVICE_PATH_PROTOCOL *appended = AppendPathNode(path, path);
  bool endFirst = path->Type == END_DEVICE_PATH_TYPE && path->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
  UINTN expected = endFirst ? length : length + DevicePathNodeLength(path);
  if (appended == nullptr || GetDevicePathLength(appended) != expected) abort();
  PoolFree(appended);
  if (boot.GetPool().LiveBlocks() != blocks) abort();
  return 0;
}
