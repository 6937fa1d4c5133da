// Walks device paths that come from other components (outside input); see
// device_path.h for the bounds every walk keeps.
#include "driver/launch/device_path.h"

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"

// The length is kept low byte first, so {4, 0} reads as 4: a bare header without a body.
const EFI_DEVICE_PATH_PROTOCOL kEndDevicePath = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};

namespace {

constexpr UINTN kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

BOOLEAN IsEndNode(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace

// Adds up node lengths until the end node. A 12-byte node and an end node give 12 + 4 = 16; with a
// BufferSize of 15 only 3 bytes remain after the first node, the loop stops and the result is 0.
UINTN GetDevicePathLengthWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN BufferSize) {
  if (Path == nullptr) return 0;
  const UINT8 *start = reinterpret_cast<const UINT8 *>(Path);
  UINTN offset = 0;
  // Each round reads one header that lies wholly inside the buffer.
  while (BufferSize - offset >= kNodeHeaderSize) {
    const auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(start + offset);
    UINTN length = DevicePathNodeLength(node);
    if (IsEndNode(node)) return length == kNodeHeaderSize ? offset + length : 0;
    // The lower bound keeps the walk moving, as a length of 0 would loop forever; the upper one
    // keeps offset within BufferSize, so the unsigned subtraction cannot wrap.
    if (length < kNodeHeaderSize || length > BufferSize - offset) return 0;
    offset += length;
  }
  return 0;
}

UINTN GetDevicePathLength(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return GetDevicePathLengthWithin(Path, kMaxDevicePathSize);
}

BOOLEAN CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) { return GetDevicePathLength(Path) != 0; }

EFI_DEVICE_PATH_PROTOCOL *GetHandleDevicePath(EFI_HANDLE Handle) {
  VOID *path = nullptr;
  if (EFI_ERROR(gServices.BootServices->HandleProtocol(Handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
}

EFI_DEVICE_PATH_PROTOCOL *JoinDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First,
                                          const EFI_DEVICE_PATH_PROTOCOL *Second) {
  // With nothing given, the end node stands in for First, so the copy branch below covers this
  // case too.
  if (First == nullptr && Second == nullptr) First = &kEndDevicePath;
  if (First == nullptr || Second == nullptr) {
    const EFI_DEVICE_PATH_PROTOCOL *only = First != nullptr ? First : Second;
    UINTN length = GetDevicePathLength(only);
    if (length == 0) return nullptr;
    return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocCopy(length, only));
  }
  UINTN firstLength = GetDevicePathLength(First);
  UINTN secondLength = GetDevicePathLength(Second);
  if (firstLength == 0 || secondLength == 0) return nullptr;
  // Only First loses its end node. Lengths of 16 and 24 give 12 + 24 = 36 bytes, closed by the end
  // node of Second.
  UINTN firstBody = firstLength - kNodeHeaderSize;
  auto *joined = static_cast<UINT8 *>(PoolAlloc(firstBody + secondLength));
  if (joined == nullptr) return nullptr;
  MemCopy(joined, First, firstBody);
  MemCopy(joined + firstBody, Second, secondLength);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(joined);
}

EFI_DEVICE_PATH_PROTOCOL *AppendPathNode(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node == nullptr) return JoinDevicePaths(Path != nullptr ? Path : &kEndDevicePath, nullptr);
  UINTN nodeLength = DevicePathNodeLength(Node);
  // A node shorter than its header cannot be the start of a sound path.
  if (nodeLength < kNodeHeaderSize) return nullptr;
  // The node becomes a one-node path of its own so that JoinDevicePaths can do the rest; the join
  // copies it, so this buffer may go on return.
  PoolBuffer<UINT8> single(static_cast<UINT8 *>(PoolAlloc(nodeLength + kNodeHeaderSize)));
  if (!single) return nullptr;
  MemCopy(single.Get(), Node, nodeLength);
  MemCopy(single.Get() + nodeLength, &kEndDevicePath, kNodeHeaderSize);
  return JoinDevicePaths(Path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(single.Get()));
}
