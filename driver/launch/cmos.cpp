/*
 * Reads and writes single bytes of the second CMOS bank, selecting the index before each data
 * access.
 */
#include "driver/launch/cmos.h"

#include "driver/arch/io_port.h"

VOID WriteCmosByte(UINT8 Index, const UINT8 *Value) {
  if (Value == nullptr) return;
  IoWrite8(kCmosBank2IndexPort, Index);
  IoWrite8(kCmosBank2DataPort, *Value);
}

UINT8 ReadCmosByte(UINT8 Index) {
  IoWrite8(kCmosBank2IndexPort, Index);
  return IoRead8(kCmosBank2DataPort);
}
