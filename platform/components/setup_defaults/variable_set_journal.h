// A set of variable writes that is all or nothing across a crash.
//
// Each SetVariable is atomic, a set of them is not: a machine that loses
// power between two writes of "Apply Factory Defaults" would start with old
// and new settings mixed. The set is therefore first written as a journal
// (the writes in order, split into chunk variables, then a marker that holds
// their count, length and checksum, written last), then each write is done,
// then the marker and the chunks are removed. At the next start,
// CompleteInterruptedSet finds a whole journal and does its writes again (so
// the set is completed), or finds chunks without their marker (the set was
// cut before it began) and removes them (the old values are whole).
//
//   VariableSetJournal journal(bs, rt);
//   journal.Add(name, &guid, attributes, size, data);   // copies the data
//   status = journal.Commit();
//
// The journal lives under its own GUID, non-volatile, boot services only.
#pragma once

#include "uefi/system_table.h"

namespace platform {

constexpr EFI_GUID kVariableSetJournalGuid = {
    0x5d3c1f7a, 0x8e2b, 0x4c6d, {0x9a, 0x41, 0x27, 0xe0, 0x6b, 0x93, 0xd5, 0x18}};

class VariableSetJournal {
 public:
  VariableSetJournal(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices);
  VariableSetJournal(const VariableSetJournal &) = delete;
  VariableSetJournal &operator=(const VariableSetJournal &) = delete;
  ~VariableSetJournal();

  // Adds one write of the set (Size 0: a deletion). EFI_OUT_OF_RESOURCES
  // without memory (the journal is then unusable: Commit refuses it).
  EFI_STATUS Add(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, const VOID *Data);
  UINTN Count() const { return count_; }

  // Writes the journal, then the set, then removes the journal. A journal
  // that cannot be written (no room, no memory, a device error) leaves every
  // variable as it was and returns that status. Otherwise every write is
  // made; the first that fails gives the status (the others are still made).
  EFI_STATUS Commit();

 private:
  EFI_BOOT_SERVICES *bs_;
  EFI_RUNTIME_SERVICES *rt_;
  UINT8 *stream_ = nullptr;
  UINTN length_ = 0;
  UINTN capacity_ = 0;
  UINTN count_ = 0;
  BOOLEAN failed_ = FALSE;
};

// Run at every start before anything reads the settings: completes a set
// whose journal is whole, removes the remains of one that is not.
// EFI_SUCCESS also when there was nothing to do; EFI_OUT_OF_RESOURCES leaves
// the journal for the next start.
EFI_STATUS CompleteInterruptedSet(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices);

}  // namespace platform
