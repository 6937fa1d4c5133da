// Port I/O on real firmware: the instructions themselves.
#include "driver/arch/io_port.h"

UINT8 IoRead8(UINT16 Port) {
  UINT8 value = 0;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(Port) : "memory");
  return value;
}

VOID IoWrite8(UINT16 Port, UINT8 Value) { __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }
