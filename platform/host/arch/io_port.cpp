// Port I/O on the host: ports 0x72 and 0x73 reach the machine's second
// CMOS bank (platform/host/cmos/cmos_bank.h). No other port is emulated:
// an access to one records an error on the boot and reads 0xFF, as a port
// with no device behind it does.
#include "driver/arch/io_port.h"

#include <cstdio>
#include <string>

#include "platform/host/boot.h"
#include "platform/host/cmos/cmos_bank.h"

namespace {

constexpr UINT16 kCmosIndexPort = 0x72;
constexpr UINT16 kCmosDataPort = 0x73;

std::string PortText(UINT16 port) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", port);
  return text;
}

}  // namespace

UINT8 IoRead8(UINT16 Port) {
  if (!host::Boot::HasCurrent()) return 0xFF;
  host::Boot &boot = host::Boot::Current();
  host::CmosBank &cmos = host::SecondCmosBank(boot.GetMachine());
  if (Port == kCmosDataPort) return cmos.ReadData();
  // The index register is write-only.
  boot.RecordError("IN from a port the host does not emulate: " + PortText(Port));
  return 0xFF;
}

VOID IoWrite8(UINT16 Port, UINT8 Value) {
  if (!host::Boot::HasCurrent()) return;
  host::Boot &boot = host::Boot::Current();
  host::CmosBank &cmos = host::SecondCmosBank(boot.GetMachine());
  if (Port == kCmosIndexPort) {
    cmos.SelectIndex(Value);
  } else if (Port == kCmosDataPort) {
    cmos.WriteData(Value);
  } else {
    boot.RecordError("OUT to a port the host does not emulate: " + PortText(Port));
  }
}
