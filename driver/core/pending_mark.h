// Ties what the driver holds pending to the browser session's fate.
//
// A browser keeps what a driver writes into its copy of a bound varstore
// (BrowserCallback) for the rest of the session, routes it with the store
// when the user saves and drops it when the user discards (Esc, "No"): the
// firmware's browser does so without telling the driver. While the driver
// holds a change, it therefore sets a mark in the browser's copy of
// SetupMiscMemFlags, which every formset that can hold a change binds: bit 7
// or bit 6 of byte 0, a byte whose forms test only for 0. A save carries the
// mark to RouteConfig, which takes it out before storing; a discard takes it
// away, which the driver sees when the form closes. When a commit fails, the
// browser has saved the marked copy: the driver then marks with the other
// bit, so that the next save carries it again and a discard still drops it.
#pragma once

#include "uefi/base.h"

enum class PendingMarkState : UINT8 {
  Unknown,  // the browser holds no copy of the store
  Held,
  Gone,
};

// Sets mark Bit (kPendingMarkFirst or kPendingMarkSecond) in the browser's
// copy, the other one cleared; TRUE when the browser took it. A byte 0 of 0
// (settings may not be changed) takes none.
constexpr UINT8 kPendingMarkFirst = 0x80;
constexpr UINT8 kPendingMarkSecond = 0x40;
BOOLEAN SetPendingMark(UINT8 Bit);

// Takes both mark bits out of the browser's copy again (a change was stored).
VOID ClearPendingMark();

// Whether the browser's copy holds mark Bit; Unknown also when its byte 0 is
// 0 (it cannot hold one: F9, say, gave it 0; that is no discard).
PendingMarkState BrowserPendingMark(UINT8 Bit);

// For the data of varstore Name / Guid that RouteConfig is about to store:
// the mark bits it carries, which are taken out of Data (0 for any other
// varstore). *Unmarkable tells a byte 0 of 0, which holds no mark (F9 gives
// the hidden question its minimum, 0).
UINT8 TakePendingMark(const CHAR16 *Name, const EFI_GUID *Guid, UINT8 *Data, UINTN Size, BOOLEAN *Unmarkable);
