/*
 * Resets a request around the single entry in gDriver; requests share that storage, so each call
 * rewrites what earlier ones point at.
 */
#include "driver/defaults/defaults_request.h"

#include "driver/base/memory.h"
#include "driver/core/globals.h"

VOID InitDefaultsRequest(DefaultsRequest *Request) {
  if (Request == nullptr) return;
  MemZero(Request, sizeof(*Request));
  DefaultsRequestEntry *entry = &gDriver.DefaultsEntry;
  entry->Kind = kDefaultsRequestEntryKind;
  MemZero(entry->Reserved, sizeof(entry->Reserved));
  Request->EntryCount = 1;
  Request->Entries = entry;
}
