// The second CMOS bank of a host machine: 128 battery-backed bytes reached
// through an index port (0x72) and a data port (0x73), see
// platform/host/arch/io_port.cpp. The bank decodes seven index bits, as
// chipsets do for their upper bank: index 0xEB and 0x6B name the same byte.
//
// The bytes outlive resets (they belong to the Machine). When the machine
// has an NV file they are also kept in "<NV file>.cmos" next to it, so they
// survive a new Machine on the same file as CMOS survives a power loss: one
// line of 256 hex digits, rewritten at every write as the NV file is
// (temporary file, flush, rename; a stale temporary file is removed). No
// file is a bank that was never written: all bytes 0. A file that is not
// such a line (empty, cut, garbage, a folder) is refused with CmosFileError,
// naming the file and the fault, and left as it is.
//
//   host::CmosBank &cmos = host::SecondCmosBank(machine);
//   cmos.Byte(0xEB);          // the byte as the data port reads it
//   cmos.Writes();            // every data-port write of the machine's life
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace host {

class CmosFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CmosBank {
 public:
  static constexpr size_t kSize = 128;
  struct Write {
    uint8_t index;  // as written to the index port
    uint8_t value;
  };

  // Index-port and data-port accesses.
  void SelectIndex(uint8_t index) { index_ = index; }
  uint8_t ReadData() const { return bytes_[index_ % kSize]; }
  void WriteData(uint8_t value);

  uint8_t Byte(uint8_t index) const { return bytes_[index % kSize]; }
  // Sets a byte without it counting as a write (the state a test starts from).
  void SetByte(uint8_t index, uint8_t value);
  const std::vector<Write> &Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

  // Loads the bank from File (empty: memory only); writes go there after.
  // A damaged file: CmosFileError, and the bank stays detached.
  void Attach(std::string file);
  // Why the last write of the file failed; empty when it succeeded.
  const std::string &WriteError() const { return writeError_; }
  const std::string &File() const { return file_; }

 private:
  void Persist();

  std::array<uint8_t, kSize> bytes_{};
  uint8_t index_ = 0;
  std::vector<Write> writes_;
  std::string file_;
  std::string writeError_;
  bool attached_ = false;
  friend CmosBank &SecondCmosBank(Machine &machine);
};

// The second bank of Machine, attached to its file on first use (which
// throws CmosFileError for a damaged file).
CmosBank &SecondCmosBank(Machine &machine);

}  // namespace host
