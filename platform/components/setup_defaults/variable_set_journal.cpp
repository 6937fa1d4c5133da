// The journal is read back from the variable store at start: outside input
// as far as this code is concerned (a damaged or foreign journal is checked
// against its marker and its checksum, and every entry is bounded by the
// stream before anything is written).
#include "platform/components/setup_defaults/variable_set_journal.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/text.h"

namespace platform {
namespace {

constexpr UINT32 kJournalAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kMarkerMagic = 0x314A5356;  // "VSJ1"
// Small enough for a firmware store whose variables are limited to 8 KiB
// with their header and name.
constexpr UINTN kChunkBytes = 4 * 1024;
constexpr UINTN kMaxChunks = 64;
constexpr UINTN kEntryHeader = 2 + sizeof(EFI_GUID) + 4 + 4;  // name length, GUID, attributes, size

struct Marker {
  UINT32 Magic;
  UINT32 Chunks;
  UINT32 Length;
  UINT32 Checksum;
};

const CHAR16 kMarkerName[] = u"VariableSetJournal";

// "VariableSetJournal" followed by two digits.
VOID ChunkName(UINTN index, CHAR16 (&name)[24]) {
  UINTN n = TextLength(kMarkerName);
  CopyBytes(name, kMarkerName, n * sizeof(CHAR16));
  name[n] = static_cast<CHAR16>(u'0' + index / 10);
  name[n + 1] = static_cast<CHAR16>(u'0' + index % 10);
  name[n + 2] = 0;
}

// FNV-1a over the stream.
UINT32 Checksum(const UINT8 *bytes, UINTN length) {
  UINT32 hash = 2166136261u;
  for (UINTN i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

UINT32 Read32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

VOID Write32(UINT8 *p, UINT32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(v >> (8 * i));
}

// Chunks are written from the first and removed from the last, so that
// whatever a cut leaves of them starts with chunk 0.
VOID RemoveChunks(EFI_RUNTIME_SERVICES *rt) {
  for (UINTN i = kMaxChunks; i-- > 0;) {
    CHAR16 name[24];
    ChunkName(i, name);
    rt->SetVariable(name, &kVariableSetJournalGuid, 0, 0, nullptr);
  }
}

BOOLEAN FirstChunkExists(EFI_RUNTIME_SERVICES *rt) {
  CHAR16 name[24];
  ChunkName(0, name);
  UINTN size = 0;
  return rt->GetVariable(name, &kVariableSetJournalGuid, nullptr, &size, nullptr) == EFI_BUFFER_TOO_SMALL;
}

// The marker goes first: without it the chunks are remains, whatever is
// left of them.
VOID RemoveJournal(EFI_RUNTIME_SERVICES *rt) {
  rt->SetVariable(const_cast<CHAR16 *>(kMarkerName), &kVariableSetJournalGuid, 0, 0, nullptr);
  RemoveChunks(rt);
}

// Calls Visit for each entry of Stream; FALSE when an entry runs past the
// stream (or Visit stops the walk).
template <typename F>
BOOLEAN WalkStream(const UINT8 *stream, UINTN length, F &&visit) {
  UINTN at = 0;
  while (at < length) {
    if (length - at < kEntryHeader) return FALSE;
    UINTN nameLength = static_cast<UINTN>(stream[at] | stream[at + 1] << 8);
    const UINT8 *p = stream + at + 2;
    EFI_GUID guid;
    CopyBytes(&guid, p, sizeof(guid));
    UINT32 attributes = Read32(p + sizeof(guid));
    UINT32 size = Read32(p + sizeof(guid) + 4);
    at += kEntryHeader;
    if (nameLength == 0 || (length - at) / sizeof(CHAR16) < nameLength) return FALSE;
    const UINT8 *name = stream + at;
    at += nameLength * sizeof(CHAR16);
    if (length - at < size) return FALSE;
    if (!visit(name, nameLength, guid, attributes, size, stream + at)) return FALSE;
    at += size;
  }
  return TRUE;
}

// Does every write of Stream. The first failure is returned; the others
// are still made.
EFI_STATUS Apply(EFI_BOOT_SERVICES *bs, EFI_RUNTIME_SERVICES *rt, const UINT8 *stream, UINTN length) {
  EFI_STATUS failure = EFI_SUCCESS;
  BOOLEAN walked = WalkStream(
      stream, length,
      [&](const UINT8 *nameBytes, UINTN nameLength, EFI_GUID guid, UINT32 attributes, UINT32 size, const UINT8 *data) {
        // The name is copied out so that it is aligned and terminated.
        auto *name = static_cast<CHAR16 *>(AllocateZeroed(bs, (nameLength + 1) * sizeof(CHAR16)));
        if (name == nullptr) {
          failure = EFI_OUT_OF_RESOURCES;
          return FALSE;
        }
        CopyBytes(name, nameBytes, nameLength * sizeof(CHAR16));
        EFI_STATUS s = rt->SetVariable(name, &guid, size == 0 ? 0 : attributes, size, const_cast<UINT8 *>(data));
        bs->FreePool(name);
        // Deleting what is already gone is what a repeated deletion finds.
        if (EFI_ERROR(s) && !(size == 0 && s == EFI_NOT_FOUND) && !EFI_ERROR(failure)) failure = s;
        return TRUE;
      });
  if (!walked && !EFI_ERROR(failure)) failure = EFI_VOLUME_CORRUPTED;
  return failure;
}

}  // namespace

VariableSetJournal::VariableSetJournal(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices)
    : bs_(BootServices), rt_(RuntimeServices) {}

VariableSetJournal::~VariableSetJournal() { FreeIfSet(bs_, stream_); }

EFI_STATUS VariableSetJournal::Add(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                   const VOID *Data) {
  if (failed_) return EFI_OUT_OF_RESOURCES;
  UINTN nameLength = TextLength(Name);
  UINTN entry = kEntryHeader + nameLength * sizeof(CHAR16) + Size;
  if (nameLength == 0 || nameLength > 0xFFFF || Size > 0xFFFFFFFFu || (Size != 0 && Data == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (length_ + entry > capacity_) {
    UINTN capacity = capacity_ == 0 ? 4096 : capacity_;
    while (capacity < length_ + entry) capacity *= 2;
    auto *grown = static_cast<UINT8 *>(AllocateZeroed(bs_, capacity));
    if (grown == nullptr) {
      failed_ = TRUE;
      return EFI_OUT_OF_RESOURCES;
    }
    if (stream_ != nullptr) {
      CopyBytes(grown, stream_, length_);
      bs_->FreePool(stream_);
    }
    stream_ = grown;
    capacity_ = capacity;
  }
  UINT8 *p = stream_ + length_;
  p[0] = static_cast<UINT8>(nameLength);
  p[1] = static_cast<UINT8>(nameLength >> 8);
  CopyBytes(p + 2, Guid, sizeof(EFI_GUID));
  Write32(p + 2 + sizeof(EFI_GUID), Attributes);
  Write32(p + 2 + sizeof(EFI_GUID) + 4, static_cast<UINT32>(Size));
  CopyBytes(p + kEntryHeader, Name, nameLength * sizeof(CHAR16));
  if (Size != 0) CopyBytes(p + kEntryHeader + nameLength * sizeof(CHAR16), Data, Size);
  length_ += entry;
  ++count_;
  return EFI_SUCCESS;
}

EFI_STATUS VariableSetJournal::Commit() {
  if (failed_) return EFI_OUT_OF_RESOURCES;
  if (count_ == 0) return EFI_SUCCESS;
  UINTN chunks = (length_ + kChunkBytes - 1) / kChunkBytes;
  if (chunks > kMaxChunks) return EFI_OUT_OF_RESOURCES;
  // Remains of an earlier journal would be taken for part of this one.
  RemoveJournal(rt_);
  for (UINTN i = 0; i < chunks; ++i) {
    CHAR16 name[24];
    ChunkName(i, name);
    UINTN size = length_ - i * kChunkBytes < kChunkBytes ? length_ - i * kChunkBytes : kChunkBytes;
    EFI_STATUS s =
        rt_->SetVariable(name, &kVariableSetJournalGuid, kJournalAttributes, size, stream_ + i * kChunkBytes);
    if (EFI_ERROR(s)) {
      RemoveChunks(rt_);
      return s;
    }
  }
  Marker marker = {kMarkerMagic, static_cast<UINT32>(chunks), static_cast<UINT32>(length_), Checksum(stream_, length_)};
  EFI_STATUS s = rt_->SetVariable(const_cast<CHAR16 *>(kMarkerName), &kVariableSetJournalGuid, kJournalAttributes,
                                  sizeof(marker), &marker);
  if (EFI_ERROR(s)) {
    RemoveJournal(rt_);
    return s;
  }
  EFI_STATUS status = Apply(bs_, rt_, stream_, length_);
  RemoveJournal(rt_);
  return status;
}

EFI_STATUS CompleteInterruptedSet(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices) {
  if (BootServices == nullptr || RuntimeServices == nullptr) return EFI_INVALID_PARAMETER;
  Marker marker = {};
  UINTN size = sizeof(marker);
  UINT32 attributes = 0;
  EFI_STATUS status = RuntimeServices->GetVariable(const_cast<CHAR16 *>(kMarkerName), &kVariableSetJournalGuid,
                                                   &attributes, &size, &marker);
  if (status == EFI_NOT_FOUND) {
    // Chunks without a marker: the set was cut before its first write.
    if (FirstChunkExists(RuntimeServices)) RemoveChunks(RuntimeServices);
    return EFI_SUCCESS;
  }
  if (status != EFI_SUCCESS || size != sizeof(marker) || marker.Magic != kMarkerMagic || marker.Chunks == 0 ||
      marker.Chunks > kMaxChunks || marker.Length > marker.Chunks * kChunkBytes ||
      marker.Length <= (marker.Chunks - 1) * kChunkBytes) {
    if (status == EFI_OUT_OF_RESOURCES) return status;
    RemoveJournal(RuntimeServices);  // not a journal this code wrote
    return EFI_SUCCESS;
  }
  auto *stream = static_cast<UINT8 *>(AllocateZeroed(BootServices, marker.Length));
  if (stream == nullptr) return EFI_OUT_OF_RESOURCES;
  BOOLEAN whole = TRUE;
  for (UINTN i = 0; i < marker.Chunks && whole; ++i) {
    CHAR16 name[24];
    ChunkName(i, name);
    UINTN expected = marker.Length - i * kChunkBytes < kChunkBytes ? marker.Length - i * kChunkBytes : kChunkBytes;
    UINTN read = expected;
    whole = RuntimeServices->GetVariable(name, &kVariableSetJournalGuid, nullptr, &read, stream + i * kChunkBytes) ==
                EFI_SUCCESS &&
            read == expected;
  }
  whole = whole && Checksum(stream, marker.Length) == marker.Checksum &&
          WalkStream(stream, marker.Length,
                     [](const UINT8 *, UINTN, EFI_GUID, UINT32, UINT32, const UINT8 *) { return TRUE; });
  if (whole) status = Apply(BootServices, RuntimeServices, stream, marker.Length);
  BootServices->FreePool(stream);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  RemoveJournal(RuntimeServices);
  return EFI_SUCCESS;
}

}  // namespace platform
