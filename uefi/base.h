// Base types of the UEFI and PI specifications, spelled as UEFI spells them.
// Freestanding: only the compiler's own headers are used.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every protocol table and callback uses the UEFI calling convention, on the
// firmware target and on the host alike, so one binary interface holds.
#define EFIAPI __attribute__((ms_abi))

#define IN
#define OUT
#define OPTIONAL
#define CONST const

// A byte, not a bool: a value of 2 stays 2, which counts as true in a condition but does not equal
// TRUE.
typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
// INTN and UINTN are fixed at 64 bits instead of following the target; the assertions below stop a
// build where pointers have another size.
typedef int64_t INTN;
typedef uint64_t UINTN;
// Plain char may be signed, so convert to UINT8 before widening or comparing values above 0x7F.
typedef char CHAR8;
// char16_t makes u"" literals usable as CHAR16 strings without a cast, whatever the width of
// wchar_t.
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
// Handles and events are both plain pointers, so the compiler does not notice when one is passed
// for the other.
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_LBA;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// Freestanding assumptions, checked once for the whole tree.
static_assert(sizeof(CHAR16) == 2, "CHAR16 is two bytes");
static_assert(sizeof(VOID *) == 8, "pointers are eight bytes");
static_assert(sizeof(UINTN) == sizeof(VOID *), "UINTN is pointer sized");
// Multi-byte fields can be read straight out of little-endian UEFI data without swapping bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian target");

// The first three fields are stored little-endian and Data4 byte by byte, so a GUID written
// 8be4df61-... begins in memory with 61 df e4 8b.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Status codes. Errors have the top bit set.
constexpr EFI_STATUS kEfiErrorBit = 0x8000000000000000ULL;
// EfiError(14), for example, is 0x800000000000000E.
constexpr EFI_STATUS EfiError(UINTN code) { return kEfiErrorBit | code; }
constexpr EFI_STATUS EfiWarning(UINTN code) { return code; }
// Warnings keep the top bit clear and so are not errors here, yet they differ from EFI_SUCCESS;
// the two tests disagree on a warning.
constexpr bool EFI_ERROR(EFI_STATUS s) { return (s & kEfiErrorBit) != 0; }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EfiError(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiError(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = EfiError(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiError(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiError(5);
constexpr EFI_STATUS EFI_NOT_READY = EfiError(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiError(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EfiError(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiError(9);
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EfiError(10);
constexpr EFI_STATUS EFI_VOLUME_FULL = EfiError(11);
constexpr EFI_STATUS EFI_NO_MEDIA = EfiError(12);
constexpr EFI_STATUS EFI_MEDIA_CHANGED = EfiError(13);
constexpr EFI_STATUS EFI_NOT_FOUND = EfiError(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = EfiError(15);
constexpr EFI_STATUS EFI_NO_RESPONSE = EfiError(16);
constexpr EFI_STATUS EFI_NO_MAPPING = EfiError(17);
constexpr EFI_STATUS EFI_TIMEOUT = EfiError(18);
constexpr EFI_STATUS EFI_NOT_STARTED = EfiError(19);
constexpr EFI_STATUS EFI_ALREADY_STARTED = EfiError(20);
constexpr EFI_STATUS EFI_ABORTED = EfiError(21);
constexpr EFI_STATUS EFI_ICMP_ERROR = EfiError(22);
constexpr EFI_STATUS EFI_TFTP_ERROR = EfiError(23);
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EfiError(24);
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EfiError(25);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EfiError(26);
constexpr EFI_STATUS EFI_CRC_ERROR = EfiError(27);
constexpr EFI_STATUS EFI_END_OF_MEDIA = EfiError(28);
// The jump from 28 to 31 is intended: the UEFI specification fixes these numbers, so the gap must
// not be closed.
constexpr EFI_STATUS EFI_END_OF_FILE = EfiError(31);
constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EfiError(32);
constexpr EFI_STATUS EFI_COMPROMISED_DATA = EfiError(33);
constexpr EFI_STATUS EFI_IP_ADDRESS_CONFLICT = EfiError(34);
constexpr EFI_STATUS EFI_HTTP_ERROR = EfiError(35);

// Warnings reuse the low numbers of the errors: this is 1, while EFI_LOAD_ERROR is 1 with the top
// bit set.
constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = EfiWarning(1);
constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = EfiWarning(2);
constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = EfiWarning(3);
constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = EfiWarning(4);
constexpr EFI_STATUS EFI_WARN_STALE_DATA = EfiWarning(5);
constexpr EFI_STATUS EFI_WARN_FILE_SYSTEM = EfiWarning(6);
constexpr EFI_STATUS EFI_WARN_RESET_REQUIRED = EfiWarning(7);

// Compares two GUIDs in all sixteen bytes.
inline bool GuidEquals(const EFI_GUID &a, const EFI_GUID &b) {
  // Comparing bytes is valid because the struct has no padding: 4 + 2 + 2 + 8 is the asserted 16.
  const UINT8 *pa = reinterpret_cast<const UINT8 *>(&a);
  const UINT8 *pb = reinterpret_cast<const UINT8 *>(&b);
  for (int i = 0; i < 16; ++i) {
    if (pa[i] != pb[i]) return false;
  }
  return true;
}
