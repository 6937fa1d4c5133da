// Builds one SMBIOS structure of a profile field by field, in the order of
// its layout:
//
//   SmbiosRecord r = SmbiosRecordBuilder(17, 0x1100).Word(0x1000).String("DIMM 0").Done();
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/host/profile/profile.h"

namespace host {

class SmbiosRecordBuilder {
 public:
  SmbiosRecordBuilder(uint8_t type, uint16_t handle) {
    record_.type = type;
    record_.handle = handle;
  }
  SmbiosRecordBuilder &Byte(uint8_t v) {
    record_.formatted.push_back(v);
    return *this;
  }
  SmbiosRecordBuilder &Word(uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
  SmbiosRecordBuilder &Dword(uint32_t v) { return Word(v & 0xFFFF).Word(v >> 16); }
  SmbiosRecordBuilder &Qword(uint64_t v) {
    return Dword(static_cast<uint32_t>(v)).Dword(static_cast<uint32_t>(v >> 32));
  }
  SmbiosRecordBuilder &Bytes(std::initializer_list<uint8_t> v) {
    record_.formatted.insert(record_.formatted.end(), v);
    return *this;
  }
  // Zero bytes up to (not including) offset `offset` of the structure.
  SmbiosRecordBuilder &PadTo(size_t offset) {
    while (record_.formatted.size() + 4 < offset) Byte(0);
    return *this;
  }
  // A string field: its number in the string set, or 0 for an empty text.
  SmbiosRecordBuilder &String(const std::string &text) {
    if (text.empty()) return Byte(0);
    record_.strings.push_back(text);
    return Byte(static_cast<uint8_t>(record_.strings.size()));
  }
  SmbiosRecord Done() const { return record_; }

 private:
  SmbiosRecord record_;
};

}  // namespace host
