// The machine's non-volatile variables as a readable text file.
//
//   host-nv-variables 2
//   # name GUID attributes data
//   SetupMemFlags FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000007 01a0ff
//   end 1 5c3a09e1
//
// A name is written as its printable ASCII characters, anything else (and a
// backslash) as \uXXXX. Lines starting with '#' and blank lines are skipped.
// The last line is the trailer: the count of variables and the CRC-32 of
// every byte before the trailer, so that a file cut anywhere (also at a line
// boundary) is known to be cut. A file of version 1 (no trailer) still loads
// and is then written again in the current form.
//
// The file is written crash-safely: a temporary file beside it is written,
// flushed to disk and renamed over the old one; a temporary file a killed
// writer left behind is removed when the file is loaded. A read-only file,
// or one in a read-only folder, is not replaced: the write fails with a
// message that names the file and the reason. Loading parses outside input:
// every field is checked, and a damaged file is refused with NvFileError,
// naming the file, the line and what is wrong; it is never overwritten.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/variable_store.h"

namespace host {

class NvFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Missing file: no variables (a fresh machine). Damaged file: NvFileError.
// *Outdated (when given) tells whether the file is of an older version and
// should be written again.
std::vector<Variable> LoadNvFile(const std::string &path, bool *outdated = nullptr);
// Writes the non-volatile variables among the given ones. Returns false and
// sets *error when the file cannot be written; the old file then stays.
bool SaveNvFile(const std::string &path, const std::vector<Variable> &variables, std::string *error);

// Replaces the file at Path by Content crash-safely (Path.tmp written,
// flushed and renamed over it), keeping the file's mode. A file that its
// mode makes read-only, or a read-only folder, is refused (also for a
// process that could write it anyway, as the superuser can): false, with
// *Error naming the file and the reason.
bool WriteFileAtomically(const std::string &path, const std::string &content, std::string *error);

// Removes Path.tmp, which only a writer killed before its rename leaves.
void RemoveStaleTemporary(const std::string &path);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t Crc32(const std::string &bytes);

// Text forms shared with other host files (profiles).
std::string GuidToText(const EFI_GUID &guid);
bool GuidFromText(const std::string &text, EFI_GUID *guid);
std::string NameToText(const std::u16string &name);
bool NameFromText(const std::string &text, std::u16string *name);

}  // namespace host
