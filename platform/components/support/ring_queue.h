// A first-in first-out queue of at most N records in a fixed ring, for the
// scripted answers of the stand-ins.
#pragma once

#include "uefi/base.h"

namespace platform {

template <typename T, UINTN N>
struct RingQueue {
  UINTN Head;   // slot of the oldest record
  UINTN Count;  // records queued
  T Slots[N];
};

// The slot after the newest record, now counted as queued (it keeps what it
// held: the caller fills it). Null when the queue is full.
template <typename T, UINTN N>
T *RingQueuePush(RingQueue<T, N> *Queue) {
  if (Queue->Count == N) return nullptr;
  T *slot = &Queue->Slots[(Queue->Head + Queue->Count) % N];
  ++Queue->Count;
  return slot;
}

// The oldest record, taken off the queue; its slot stays as it is until a
// later push reuses it. Null when the queue is empty.
template <typename T, UINTN N>
T *RingQueuePop(RingQueue<T, N> *Queue) {
  if (Queue->Count == 0) return nullptr;
  T *slot = &Queue->Slots[Queue->Head];
  Queue->Head = (Queue->Head + 1) % N;
  --Queue->Count;
  return slot;
}

// Forgets every queued record (the slots keep their bytes).
template <typename T, UINTN N>
VOID RingQueueClear(RingQueue<T, N> *Queue) {
  Queue->Head = 0;
  Queue->Count = 0;
}

}  // namespace platform
