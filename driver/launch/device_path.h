// Device paths: checking, measuring and joining them. Paths handed over by
// other components are outside input: every walk stops at the first node
// shorter than its 4-byte header, at an end node of a length other than 4,
// at a node that would cross the bytes the walk may read, and after
// kMaxDevicePathSize bytes without an end node. No walk reads a node's body.
#pragma once

#include "uefi/protocol/device_path.h"

// A path carries no size of its own; a walk of one reads at most this many
// bytes (a firmware path is a few hundred at most).
constexpr UINTN kMaxDevicePathSize = 0x10000;

// The end node every path built here closes with.
extern const EFI_DEVICE_PATH_PROTOCOL kEndDevicePath;

// The EFI_DEVICE_PATH_PROTOCOL instance on Handle, or null when it has none.
EFI_DEVICE_PATH_PROTOCOL *GetHandleDevicePath(EFI_HANDLE Handle);

// TRUE when every node before the first end node (type 0x7F, subtype 0xFF)
// is at least 4 bytes long and that end node is exactly 4 bytes long; FALSE
// for a null path and as soon as a shorter node is met.
BOOLEAN CheckDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The bytes from the start through the end node inclusive; 0 for a null
// path or one that fails CheckDevicePath.
UINTN GetDevicePathLength(const EFI_DEVICE_PATH_PROTOCOL *Path);

// As GetDevicePathLength for a path that lies in a buffer of BufferSize
// bytes: a path that does not end inside the buffer gives 0.
UINTN GetDevicePathLengthWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN BufferSize);

// A new pool path (the caller frees it): First without its end node, then
// all of Second. With one of them null, a copy of the other; with both null,
// a copy of the end node. Null when a given path fails CheckDevicePath or
// the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL *JoinDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First,
                                          const EFI_DEVICE_PATH_PROTOCOL *Second);

// A new pool path (the caller frees it): Path followed by the one node Node
// (its length from its header) and an end node. Without a node, a copy of
// Path (of the end node when Path is null). Null as JoinDevicePaths.
EFI_DEVICE_PATH_PROTOCOL *AppendPathNode(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Node);
