// The settings backup file that "Backup current settings to USB device"
// writes and "Restore current settings from USB device" reads.
//
// Format version 1, every number little-endian, no padding:
//
//   offset size  field
//   0      8     magic "SETUPBAK"
//   8      4     format version (1)
//   12     4     header size (168)
//   16     4     file size: every byte of the file, digest included
//   20     4     number of entries
//   24     64    machine manufacturer (SMBIOS system record), ASCII, NUL-padded
//   88     64    machine product name (SMBIOS system record), ASCII, NUL-padded
//   152    16    reserved, zero
//   168    ...   entries, one after another
//   end-32 32    SHA-256 of every byte before it
//
// Entry: u32 entry size (these 32 bytes, the name and the data), the
// variable's vendor GUID (16 bytes, as stored in memory), u32 attributes,
// u16 name length in characters (1 to 128, no terminator), u16 reserved (0),
// u32 data size, then the name (UCS-2) and the data bytes.
//
// A file is taken only when all of it holds together: the magic, the
// version, the sizes, every entry inside the file and the digest. The
// manufacturer and product name say which model the settings belong to.
#pragma once

#include "uefi/base.h"

namespace platform {

inline constexpr UINT8 kBackupMagic[8] = {'S', 'E', 'T', 'U', 'P', 'B', 'A', 'K'};
constexpr UINT32 kBackupFormatVersion = 1;
constexpr UINTN kBackupHeaderSize = 168;
constexpr UINTN kBackupEntryHeaderSize = 32;
constexpr UINTN kBackupDigestSize = 32;
constexpr UINTN kBackupIdentityTextSize = 64;
constexpr UINTN kBackupMaxNameChars = 128;
// Larger files are not read: every Setup variable together is far smaller.
constexpr UINTN kBackupMaxFileSize = 1024 * 1024;

// Where the backup lies on the removable volume.
inline constexpr CHAR16 kBackupFileName[] = u"\\SETUPBAK.BIN";

// The model a backup was made on: NUL-padded ASCII, as the SMBIOS system
// record names it (cut at 63 characters).
struct MachineIdentity {
  CHAR8 Manufacturer[kBackupIdentityTextSize];
  CHAR8 ProductName[kBackupIdentityTextSize];
};

// One variable to write into a backup.
struct BackupVariable {
  const CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  const UINT8 *Data;
  UINTN Size;
};

// Bytes of the entry for a variable with NameChars characters and Size bytes.
UINTN BackupEntrySize(UINTN NameChars, UINTN Size);

// Writes the file into Buffer (BufferSize bytes, the header, entries and
// digest exactly). Count variables, each with a name of 1 to 128 characters.
// EFI_BAD_BUFFER_SIZE when BufferSize is not the file's size,
// EFI_INVALID_PARAMETER for a variable the format cannot hold.
EFI_STATUS WriteBackupFile(const MachineIdentity &Identity, const BackupVariable *Variables, UINTN Count, UINT8 *Buffer,
                           UINTN BufferSize);

// What a read file is.
enum class BackupVerdict : UINT8 {
  Valid,
  NotABackup,    // no magic: some other file
  OtherVersion,  // a backup of another format version
  Damaged,       // sizes, entries or digest do not hold together
  Foreign,       // a sound backup of another model
};

// Checks File (Size bytes) against this machine. *Version (optional) gets
// the format version when the magic is there.
BackupVerdict CheckBackupFile(const UINT8 *File, UINTN Size, const MachineIdentity &Machine, UINT32 *Version);

// The identity stored in a file CheckBackupFile did not call NotABackup or
// Damaged for.
VOID ReadBackupIdentity(const UINT8 *File, MachineIdentity *Identity);

// One entry of a checked file; Name and Data point into the file (Name is
// unaligned UCS-2: read it with BackupNameChar).
struct BackupEntryView {
  EFI_GUID Guid;
  UINT32 Attributes;
  const UINT8 *Name;
  UINTN NameChars;
  const UINT8 *Data;
  UINTN Size;
};

CHAR16 BackupNameChar(const BackupEntryView &Entry, UINTN Index);
// TRUE when the entry's name is Name.
BOOLEAN BackupNameEquals(const BackupEntryView &Entry, const CHAR16 *Name);

// The entries of a file CheckBackupFile found Valid: start with *Offset 0;
// FALSE after the last one.
BOOLEAN NextBackupEntry(const UINT8 *File, UINTN Size, UINTN *Offset, BackupEntryView *Entry);

}  // namespace platform
