// The machine's non-volatile variables as a readable text file.
//
//   host-nv-variables 1
//   # name GUID attributes data
//   SetupMemFlags FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000007 01a0ff
//
// A name is written as its printable ASCII characters, anything else (and a
// backslash) as \uXXXX. Lines starting with '#' and blank lines are skipped.
// The file is written crash-safely: a temporary file beside it is written,
// flushed to disk and renamed over the old one. Loading parses outside input:
// every field is checked, and a damaged file is refused with NvFileError,
// naming the file, the line and what is wrong; it is never overwritten.
#pragma once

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
std::vector<Variable> LoadNvFile(const std::string &path);
// Writes the non-volatile variables among the given ones. Returns false and
// sets *error when the file cannot be written; the old file then stays.
bool SaveNvFile(const std::string &path, const std::vector<Variable> &variables, std::string *error);

// Text forms shared with other host files (profiles).
std::string GuidToText(const EFI_GUID &guid);
bool GuidFromText(const std::string &text, EFI_GUID *guid);
std::string NameToText(const std::u16string &name);
bool NameFromText(const std::string &text, std::u16string *name);

}  // namespace host
