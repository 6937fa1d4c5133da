// CmosProbe.efi: finds out whether ports 0x72/0x73 reach a second CMOS bank
// on this machine. It reads index 0xEB through them, writes the byte with
// its bits flipped, reads it back and restores it, and compares index 0x6B
// of the first bank (ports 0x70/0x71) before and after, to tell a bank of
// its own from an alias. One line: "CMOSPROBE: before B wrote W read R
// low-before L low-after M".
#include "driver/arch/io_port.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

UINT8 Read(UINT16 indexPort, UINT8 index) {
  IoWrite8(indexPort, index);
  return IoRead8(static_cast<UINT16>(indexPort + 1));
}

void Write(UINT16 indexPort, UINT8 index, UINT8 value) {
  IoWrite8(indexPort, index);
  IoWrite8(static_cast<UINT16>(indexPort + 1), value);
}

void PrintHex(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const CHAR16 *label, UINT8 value) {
  static const CHAR16 kDigits[] = u"0123456789ABCDEF";
  CHAR16 text[5] = {u'0', u'x', kDigits[value >> 4], kDigits[value & 0xF], 0};
  out->OutputString(out, label);
  out->OutputString(out, text);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI CmosProbeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Index 0x6B of the first bank, with NMI left enabled (bit 7 clear).
  UINT8 lowBefore = Read(0x70, 0x6B);
  UINT8 before = Read(0x72, 0xEB);
  UINT8 wrote = static_cast<UINT8>(before ^ 0xA5);
  Write(0x72, 0xEB, wrote);
  UINT8 read = Read(0x72, 0xEB);
  UINT8 lowAfter = Read(0x70, 0x6B);
  Write(0x72, 0xEB, before);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = SystemTable->ConOut;
  out->OutputString(out, u"CMOSPROBE:");
  PrintHex(out, u" before ", before);
  PrintHex(out, u" wrote ", wrote);
  PrintHex(out, u" read ", read);
  PrintHex(out, u" low-before ", lowBefore);
  PrintHex(out, u" low-after ", lowAfter);
  out->OutputString(out, u"\r\n");
  return EFI_SUCCESS;
}
