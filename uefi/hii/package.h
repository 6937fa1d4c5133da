// HII package list, package headers and string package blocks.
#pragma once

#include "uefi/base.h"

typedef VOID *EFI_HII_HANDLE;
typedef UINT16 EFI_STRING_ID;
typedef CHAR16 *EFI_STRING;

#pragma pack(push, 1)
// Packing lets these structs be laid over bytes at any address and keeps padding out of their
// sizes; the string package header would otherwise grow from 47 to 48 bytes.
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;  // whole list, this header included
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// Length is the low 24 bits, Type the high 8 bits of the first u32.
struct EFI_HII_PACKAGE_HEADER {
  UINT32 LengthAndType;
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

// A first word of 0x04000123 means a length of 0x123 and type 0x04, a string package. The length
// includes this header, so adding it to the header's address gives the next package.
inline UINT32 HiiPackageLength(const EFI_HII_PACKAGE_HEADER *h) { return h->LengthAndType & 0x00FFFFFF; }
inline UINT8 HiiPackageType(const EFI_HII_PACKAGE_HEADER *h) { return static_cast<UINT8>(h->LengthAndType >> 24); }

constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
// Closes a package list; a walk over the packages stops here.
constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;
// This and the next value bound a range of types and are not package types themselves.
constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN = 0xE0;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_END = 0xFF;

struct EFI_HII_GUID_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
};

// String package header; Language is a NUL-terminated ASCII tag that
// continues past the fixed part up to HdrSize.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  // Counted from the start of the package. Find the first string block through it, not through
  // sizeof, because Language varies in length.
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
  // Only the first character is declared: "en-US" with its NUL takes 6 bytes, so that header is 46
  // + 6 = 52 bytes long.
  CHAR8 Language[1];
};
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) == 46);

// Only the type is common to the blocks; the type decides how many bytes follow, so a reader must
// know it to reach the next block.
struct EFI_HII_STRING_BLOCK {
  UINT8 BlockType;
};
#pragma pack(pop)

// String information block types.
constexpr UINT8 EFI_HII_SIBT_END = 0x00;
constexpr UINT8 EFI_HII_SIBT_STRING_SCSU = 0x10;
constexpr UINT8 EFI_HII_SIBT_STRING_SCSU_FONT = 0x11;
constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU = 0x12;
constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU_FONT = 0x13;
constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;
constexpr UINT8 EFI_HII_SIBT_STRING_UCS2_FONT = 0x15;
constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2 = 0x16;
constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2_FONT = 0x17;
// Blocks carry no string ids; ids are counted along the way. A duplicate uses up one id and a skip
// block as many as it states, so neither may be ignored.
constexpr UINT8 EFI_HII_SIBT_DUPLICATE = 0x20;
// SKIP2 holds a two-byte count and SKIP1 a one-byte count, although SKIP2 has the lower type
// number.
constexpr UINT8 EFI_HII_SIBT_SKIP2 = 0x21;
constexpr UINT8 EFI_HII_SIBT_SKIP1 = 0x22;
constexpr UINT8 EFI_HII_SIBT_EXT1 = 0x30;
constexpr UINT8 EFI_HII_SIBT_EXT2 = 0x31;
constexpr UINT8 EFI_HII_SIBT_EXT4 = 0x32;
constexpr UINT8 EFI_HII_SIBT_FONT = 0x40;
