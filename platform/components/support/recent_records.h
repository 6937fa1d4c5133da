// The most recent N records of a numbered series (0 = the first since the
// series began), for what the stand-ins recorded having shown.
#pragma once

#include "uefi/base.h"

namespace platform {

template <typename T, UINTN N>
struct RecentRecords {
  UINTN Count;  // records added since the series began, kept or not
  T Slots[N];
};

// The slot of the next record, which replaces the oldest one kept when all
// N are in use (it keeps what it held: the caller fills it).
template <typename T, UINTN N>
T *RecentRecordsAdd(RecentRecords<T, N> *Records) {
  T *slot = &Records->Slots[Records->Count % N];
  ++Records->Count;
  return slot;
}

// Record Index of the series, or null when it was not (or is no longer) kept.
template <typename T, UINTN N>
const T *RecentRecordAt(const RecentRecords<T, N> *Records, UINTN Index) {
  if (Index >= Records->Count || Records->Count - Index > N) return nullptr;
  return &Records->Slots[Index % N];
}

// Starts the series again (the slots keep their bytes).
template <typename T, UINTN N>
VOID RecentRecordsClear(RecentRecords<T, N> *Records) {
  Records->Count = 0;
}

}  // namespace platform
