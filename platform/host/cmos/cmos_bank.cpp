/*
 * Keeps the bank's bytes in memory and mirrors them to a one-line hex file. SecondCmosBank hands
 * out the machine's bank and loads it through Attach on first use. After that, WriteData and
 * SetByte change the array first and then have Persist rewrite the whole file, so a failed file
 * write leaves the new byte in memory.
 */
#include "platform/host/cmos/cmos_bank.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/nv_file.h"

namespace host {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void CmosBank::WriteData(uint8_t value) {
  bytes_[index_ % kSize] = value;
  // The log keeps the index as selected, before the modulo: a write through 0xEB changes byte 0x6B
  // but is logged as 0xEB.
  writes_.push_back({index_, value});
  Persist();
}

void CmosBank::SetByte(uint8_t index, uint8_t value) {
  bytes_[index % kSize] = value;
  Persist();
}

void CmosBank::Attach(std::string file) {
  bytes_.fill(0);
  if (!file.empty()) {
    auto fail = [&](const std::string &what) { throw CmosFileError("CMOS file " + file + ": " + what); };
    std::error_code ec;
    RemoveStaleTemporary(file);
    if (std::filesystem::is_directory(file, ec)) fail("is a folder, not a file");
    if (std::filesystem::exists(file, ec)) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream whole;
      whole << in.rdbuf();
      if (!in) fail("cannot be read");
      std::string text = whole.str();
      if (text.empty()) fail("empty (expected one line of " + std::to_string(2 * kSize) + " hex digits)");
      if (text.back() != '\n') fail("cut short (the line has no end)");
      text.pop_back();
      if (text.size() != 2 * kSize) {
        fail("expected one line of " + std::to_string(2 * kSize) + " hex digits, found " + std::to_string(text.size()) +
             " characters");
      }
      // Parsing fills a local array, so a bad digit halfway leaves the bank zeroed and not half
      // loaded. The pair "a5" gives 10 << 4 | 5 = 165.
      std::array<uint8_t, kSize> bytes{};
      for (size_t i = 0; i < kSize; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) fail("a character that is not a hex digit at column " + std::to_string(2 * i + 1));
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
      }
      bytes_ = bytes;
    }
  }
  file_ = std::move(file);
  attached_ = true;
}

void CmosBank::Persist() {
  if (file_.empty()) return;
  static const char kHex[] = "0123456789abcdef";
  std::string line;
  for (uint8_t b : bytes_) {
    line.push_back(kHex[b >> 4]);
    line.push_back(kHex[b & 0xF]);
  }
  writeError_.clear();
  WriteFileAtomically(file_, line + "\n", &writeError_);
}

CmosBank &SecondCmosBank(Machine &machine) {
  CmosBank &bank = machine.State<CmosBank>();
  // A throwing Attach leaves attached_ false, so the next call tries the file again.
  if (!bank.attached_) bank.Attach(machine.NvPath().empty() ? "" : machine.NvPath() + ".cmos");
  return bank;
}

}  // namespace host
