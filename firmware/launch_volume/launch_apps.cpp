// The applications the Setup driver starts from the firmware volume, as
// stand-ins for the platform's own: each clears the screen, says who it is
// and what load options it got, and returns to Setup on a key. Every line starts
// with "LAUNCHAPP: " so that the firmware tests find it on the serial
// console.
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

void Print(EFI_SYSTEM_TABLE *st, const CHAR16 *text) { st->ConOut->OutputString(st->ConOut, text); }

void PrintNumber(EFI_SYSTEM_TABLE *st, UINT32 value) {
  CHAR16 digits[12];
  UINTN n = 0;
  do {
    digits[n++] = static_cast<CHAR16>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 11);
  CHAR16 text[12];
  for (UINTN i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  Print(st, text);
}

// "LAUNCHAPP: <name> options <size> first <byte>"
void ReportOptions(EFI_HANDLE image, EFI_SYSTEM_TABLE *st, const CHAR16 *name) {
  VOID *protocol = nullptr;
  UINT32 size = 0;
  const UINT8 *options = nullptr;
  if (!EFI_ERROR(st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &protocol)) &&
      protocol != nullptr) {
    auto *loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(protocol);
    size = loaded->LoadOptionsSize;
    options = static_cast<const UINT8 *>(loaded->LoadOptions);
  }
  Print(st, u"LAUNCHAPP: ");
  Print(st, name);
  Print(st, u" options ");
  PrintNumber(st, size);
  if (options != nullptr && size != 0) {
    Print(st, u" first ");
    PrintNumber(st, options[0]);
  }
  Print(st, u"\r\n");
}

// "Press any key": waits for a key, at most half a minute, and takes it.
void WaitForAnyKey(EFI_SYSTEM_TABLE *st) {
  Print(st, u"Press any key to return to Setup.\r\n");
  for (UINTN tenths = 0; tenths < 300; ++tenths) {
    EFI_INPUT_KEY key;
    if (!EFI_ERROR(st->ConIn->ReadKeyStroke(st->ConIn, &key))) return;
    st->BootServices->Stall(100000);
  }
}

}  // namespace

extern "C" EFI_STATUS EFIAPI DiagnosticsAppEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SystemTable->ConOut->ClearScreen(SystemTable->ConOut);
  Print(SystemTable, u"System Diagnostics\r\n\r\n");
  Print(SystemTable, u"  Memory test ................ Passed\r\n");
  Print(SystemTable, u"  Processor check ............ Passed\r\n\r\n");
  ReportOptions(ImageHandle, SystemTable, u"diagnostics");
  WaitForAnyKey(SystemTable);
  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI UpdateAppEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SystemTable->ConOut->ClearScreen(SystemTable->ConOut);
  Print(SystemTable, u"BIOS Update from Local Media\r\n\r\n");
  Print(SystemTable, u"  No update image found on local media.\r\n\r\n");
  ReportOptions(ImageHandle, SystemTable, u"update");
  WaitForAnyKey(SystemTable);
  return EFI_SUCCESS;
}
