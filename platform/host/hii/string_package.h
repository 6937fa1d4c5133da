// String packages: parsing every string-information block type, and building
// a package again after a string was set or added.
//
// Parses outside input (packages of any driver): every length is checked
// against the package before it is read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "uefi/hii/package.h"

namespace host {

struct StringEntry {
  std::u16string Text;
  bool HasFont = false;
  UINT8 FontId = 0;
};

struct StringPackageModel {
  std::string Language;
  std::vector<UINT8> Header;                  // the bytes before the first block
  std::vector<std::vector<UINT8>> ExtBlocks;  // extended blocks (fonts and others), kept as they are
  std::map<EFI_STRING_ID, StringEntry> Strings;
  EFI_STRING_ID LastId = 0;  // highest id the blocks account for (strings and skips)
  size_t EndOffset = 0;      // where the END block stands in the parsed package
};

// Parses a whole string package (header included). EFI_INVALID_PARAMETER for
// a malformed header, a block that runs past the package, an extended block
// shorter than its own header, ids beyond 0xFFFF, or no END block.
EFI_STATUS ParseStringPackage(const UINT8 *package, size_t size, StringPackageModel &model);

// The checks of ParseStringPackage alone, keeping no strings.
EFI_STATUS CheckStringPackage(const UINT8 *package, size_t size);

// Builds a package from the model: the header (lengths updated), the
// extended blocks, then the strings in id order with skip blocks for the ids
// that carry none, then END.
std::vector<UINT8> BuildStringPackage(const StringPackageModel &model);

// Decodes an SCSU byte string starting at `p` (at most `size` bytes) up to
// and including its terminating NUL; `used` receives the bytes consumed.
// False when the string is not terminated inside the bytes.
bool DecodeScsu(const UINT8 *p, size_t size, std::u16string &text, size_t &used);

}  // namespace host
