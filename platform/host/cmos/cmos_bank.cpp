/*
 * Keeps a bank of bytes in memory and mirrors it to a one-line hex file. Attach decodes into a
 * temporary array, so a bad digit leaves the bank zeroed rather than half loaded. Each byte change
 * then goes through Persist, which rewrites the whole line.
 */
#include "platform/host/cmos/cmos_bank.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace host {

void CmosBank::WriteData(uint8_t value) {
  bytes_[index_ % kSize] = value;
  // Logs the raw index although storage wraps: a write at 0xEB changes byte 0x6B.
  writes_.push_back({index_, value});
  Persist();
}

void CmosBank::SetByte(uint8_t index, uint8_t value) {
  bytes_[index % kSize] = value;
  Persist();
}

void CmosBank::Attach(std::string file) {
  file_ = std::move(file);
  attached_ = true;
  bytes_.fill(0);
  if (file_.empty()) return;
  std::ifstream in(file_);
  std::string line;
  if (!in || !std::getline(in, line)) return;
  if (line.size() != 2 * kSize) return;
  std::array<uint8_t, kSize> bytes{};
  for (size_t i = 0; i < kSize; ++i) {
    std::string pair = line.substr(2 * i, 2);
    if (!isxdigit(static_cast<unsigned char>(pair[0])) || !isxdigit(static_cast<unsigned char>(pair[1]))) return;
    bytes[i] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
  }
  bytes_ = bytes;
}

void CmosBank::Persist() const {
  if (file_.empty()) return;
  std::ofstream out(file_, std::ios::trunc);
  static const char kHex[] = "0123456789abcdef";
  std::string line;
  for (uint8_t b : bytes_) {
    line.push_back(kHex[b >> 4]);
    line.push_back(kHex[b & 0xF]);
  }
  out << line << "\n";
}

CmosBank &SecondCmosBank(Machine &machine) {
  CmosBank &bank = machine.State<CmosBank>();
  // The flag is needed because an empty file name is also a valid attached state; attaching again
  // would zero the bytes.
  if (!bank.attached_) bank.Attach(machine.NvPath().empty() ? "" : machine.NvPath() + ".cmos");
  return bank;
}

}  // namespace host
