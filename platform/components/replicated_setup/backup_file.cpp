#include "platform/components/replicated_setup/backup_file.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/support/memory.h"

namespace platform {
namespace {

constexpr UINTN kVersionOffset = 8;
constexpr UINTN kHeaderSizeOffset = 12;
constexpr UINTN kFileSizeOffset = 16;
constexpr UINTN kCountOffset = 20;
constexpr UINTN kManufacturerOffset = 24;
constexpr UINTN kProductOffset = kManufacturerOffset + kBackupIdentityTextSize;
constexpr UINTN kReservedOffset = kProductOffset + kBackupIdentityTextSize;
static_assert(kReservedOffset + 16 == kBackupHeaderSize);

UINT16 Read16(const UINT8 *p) { return static_cast<UINT16>(p[0] | (p[1] << 8)); }
UINT32 Read32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}
VOID Write16(UINT8 *p, UINT16 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
}
VOID Write32(UINT8 *p, UINT32 v) {
  for (UINTN i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(v >> (8 * i));
}

BOOLEAN BytesEqual(const VOID *a, const VOID *b, UINTN size) {
  const UINT8 *x = static_cast<const UINT8 *>(a);
  const UINT8 *y = static_cast<const UINT8 *>(b);
  for (UINTN i = 0; i < size; ++i) {
    if (x[i] != y[i]) return FALSE;
  }
  return TRUE;
}

UINTN NameLength(const CHAR16 *name) {
  UINTN n = 0;
  while (name[n] != 0 && n <= kBackupMaxNameChars) ++n;
  return n;
}

// Reads the entry at Offset of the entry area [kBackupHeaderSize, End);
// FALSE when it does not lie whole inside it or breaks a rule of the format.
BOOLEAN ReadEntry(const UINT8 *file, UINTN end, UINTN offset, BackupEntryView *entry) {
  if (offset > end || end - offset < kBackupEntryHeaderSize) return FALSE;
  const UINT8 *p = file + offset;
  UINTN entrySize = Read32(p);
  UINTN nameChars = Read16(p + 24);
  UINTN dataSize = Read32(p + 28);
  if (Read16(p + 26) != 0 || nameChars == 0 || nameChars > kBackupMaxNameChars) return FALSE;
  if (dataSize > kBackupMaxFileSize || entrySize != BackupEntrySize(nameChars, dataSize)) return FALSE;
  if (entrySize > end - offset) return FALSE;
  CopyBytes(&entry->Guid, p + 4, sizeof(EFI_GUID));
  entry->Attributes = Read32(p + 20);
  entry->Name = p + kBackupEntryHeaderSize;
  entry->NameChars = nameChars;
  entry->Data = entry->Name + 2 * nameChars;
  entry->Size = dataSize;
  for (UINTN i = 0; i < nameChars; ++i) {
    if (BackupNameChar(*entry, i) == 0) return FALSE;
  }
  return TRUE;
}

}  // namespace

UINTN BackupEntrySize(UINTN NameChars, UINTN Size) { return kBackupEntryHeaderSize + 2 * NameChars + Size; }

EFI_STATUS WriteBackupFile(const MachineIdentity &Identity, const BackupVariable *Variables, UINTN Count, UINT8 *Buffer,
                           UINTN BufferSize) {
  if (Buffer == nullptr || (Count != 0 && Variables == nullptr)) return EFI_INVALID_PARAMETER;
  UINTN total = kBackupHeaderSize + kBackupDigestSize;
  for (UINTN i = 0; i < Count; ++i) {
    const BackupVariable &v = Variables[i];
    if (v.Name == nullptr || (v.Size != 0 && v.Data == nullptr)) return EFI_INVALID_PARAMETER;
    UINTN chars = NameLength(v.Name);
    if (chars == 0 || chars > kBackupMaxNameChars || v.Size > kBackupMaxFileSize) return EFI_INVALID_PARAMETER;
    total += BackupEntrySize(chars, v.Size);
  }
  if (total > kBackupMaxFileSize || Count > 0xFFFFFFFFu) return EFI_INVALID_PARAMETER;
  if (total != BufferSize) return EFI_BAD_BUFFER_SIZE;

  ZeroBytes(Buffer, BufferSize);
  CopyBytes(Buffer, kBackupMagic, sizeof(kBackupMagic));
  Write32(Buffer + kVersionOffset, kBackupFormatVersion);
  Write32(Buffer + kHeaderSizeOffset, static_cast<UINT32>(kBackupHeaderSize));
  Write32(Buffer + kFileSizeOffset, static_cast<UINT32>(total));
  Write32(Buffer + kCountOffset, static_cast<UINT32>(Count));
  // The last byte of each text stays NUL.
  CopyBytes(Buffer + kManufacturerOffset, Identity.Manufacturer, kBackupIdentityTextSize - 1);
  CopyBytes(Buffer + kProductOffset, Identity.ProductName, kBackupIdentityTextSize - 1);

  UINTN offset = kBackupHeaderSize;
  for (UINTN i = 0; i < Count; ++i) {
    const BackupVariable &v = Variables[i];
    UINTN chars = NameLength(v.Name);
    UINT8 *p = Buffer + offset;
    Write32(p, static_cast<UINT32>(BackupEntrySize(chars, v.Size)));
    CopyBytes(p + 4, &v.Guid, sizeof(EFI_GUID));
    Write32(p + 20, v.Attributes);
    Write16(p + 24, static_cast<UINT16>(chars));
    Write32(p + 28, static_cast<UINT32>(v.Size));
    for (UINTN c = 0; c < chars; ++c) Write16(p + kBackupEntryHeaderSize + 2 * c, v.Name[c]);
    if (v.Size != 0) CopyBytes(p + kBackupEntryHeaderSize + 2 * chars, v.Data, v.Size);
    offset += BackupEntrySize(chars, v.Size);
  }
  Sha256(Buffer, offset, Buffer + offset);
  return EFI_SUCCESS;
}

BackupVerdict CheckBackupFile(const UINT8 *File, UINTN Size, const MachineIdentity &Machine, UINT32 *Version) {
  if (File == nullptr || Size < sizeof(kBackupMagic) || !BytesEqual(File, kBackupMagic, sizeof(kBackupMagic))) {
    return BackupVerdict::NotABackup;
  }
  if (Size < kVersionOffset + 4) return BackupVerdict::Damaged;
  UINT32 version = Read32(File + kVersionOffset);
  if (Version != nullptr) *Version = version;
  if (version != kBackupFormatVersion) return BackupVerdict::OtherVersion;
  if (Size < kBackupHeaderSize + kBackupDigestSize || Size > kBackupMaxFileSize) return BackupVerdict::Damaged;
  if (Read32(File + kHeaderSizeOffset) != kBackupHeaderSize || Read32(File + kFileSizeOffset) != Size) {
    return BackupVerdict::Damaged;
  }
  UINTN end = Size - kBackupDigestSize;
  UINT8 digest[kBackupDigestSize];
  Sha256(File, end, digest);
  if (!BytesEqual(digest, File + end, kBackupDigestSize)) return BackupVerdict::Damaged;
  for (UINTN i = 0; i < 16; ++i) {
    if (File[kReservedOffset + i] != 0) return BackupVerdict::Damaged;
  }
  if (File[kProductOffset - 1] != 0 || File[kReservedOffset - 1] != 0) return BackupVerdict::Damaged;
  UINTN count = 0;
  UINTN offset = kBackupHeaderSize;
  BackupEntryView entry;
  while (offset < end) {
    if (!ReadEntry(File, end, offset, &entry)) return BackupVerdict::Damaged;
    offset += BackupEntrySize(entry.NameChars, entry.Size);
    ++count;
  }
  if (count != Read32(File + kCountOffset)) return BackupVerdict::Damaged;

  MachineIdentity stored;
  ReadBackupIdentity(File, &stored);
  MachineIdentity machine = Machine;
  machine.Manufacturer[kBackupIdentityTextSize - 1] = 0;
  machine.ProductName[kBackupIdentityTextSize - 1] = 0;
  if (!BytesEqual(&stored, &machine, sizeof(MachineIdentity))) return BackupVerdict::Foreign;
  return BackupVerdict::Valid;
}

VOID ReadBackupIdentity(const UINT8 *File, MachineIdentity *Identity) {
  CopyBytes(Identity->Manufacturer, File + kManufacturerOffset, kBackupIdentityTextSize);
  CopyBytes(Identity->ProductName, File + kProductOffset, kBackupIdentityTextSize);
}

CHAR16 BackupNameChar(const BackupEntryView &Entry, UINTN Index) { return Read16(Entry.Name + 2 * Index); }

BOOLEAN BackupNameEquals(const BackupEntryView &Entry, const CHAR16 *Name) {
  for (UINTN i = 0; i < Entry.NameChars; ++i) {
    if (Name[i] == 0 || Name[i] != BackupNameChar(Entry, i)) return FALSE;
  }
  return Name[Entry.NameChars] == 0 ? TRUE : FALSE;
}

BOOLEAN NextBackupEntry(const UINT8 *File, UINTN Size, UINTN *Offset, BackupEntryView *Entry) {
  if (File == nullptr || Offset == nullptr || Entry == nullptr || Size < kBackupHeaderSize + kBackupDigestSize) {
    return FALSE;
  }
  if (*Offset < kBackupHeaderSize) *Offset = kBackupHeaderSize;
  UINTN end = Size - kBackupDigestSize;
  if (*Offset >= end || !ReadEntry(File, end, *Offset, Entry)) return FALSE;
  *Offset += BackupEntrySize(Entry->NameChars, Entry->Size);
  return TRUE;
}

}  // namespace platform
