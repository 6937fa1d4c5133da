// Dialog probe: run from the UEFI shell after the companion has installed
// SetupDialogProtocol with its console presenter. It asks for two text
// entries through ReadTextInput, one after the other, and after each prints
// "DIALOGPROBE: <entry> status=<hex> count=<n> text=<typed>" on ConOut
// (text=(null) when no text came back); the last line is "DIALOGPROBE: END".
// Each entry has a title, a current-value line, a hint line and a limit of
// kLimit characters.
#include "firmware/runtime/console_writer.h"
#include "uefi/platform/setup_dialog_protocol.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

constexpr CHAR16 kPrefix[] = u"DIALOGPROBE: ";
constexpr UINT16 kLimit = 8;

struct Entry {
  const CHAR16 *Name;  // names the result line
  const CHAR16 *Title;
  const CHAR16 *Current;
  const CHAR16 *Hint;
};

constexpr Entry kEntries[] = {
    {u"Entry1", u"Asset Tag", u"Current value: OLD-TAG", u"Enter saves, Esc cancels"},
    {u"Entry2", u"Owner Tag", u"Current value: NOBODY", u"Enter saves, Esc cancels"},
};

using Printer = ConsoleWriter;

void Ask(const Printer &print, EFI_SYSTEM_TABLE *st, SetupDialogProtocol *dialog, const Entry &entry) {
  DialogLine current = {kDialogLineNormal, 0, const_cast<CHAR16 *>(entry.Current)};
  DialogLine hint = {kDialogLineHint, 0, const_cast<CHAR16 *>(entry.Hint)};
  DialogLine *lines[] = {&current, &hint, nullptr};
  UINT16 count = 0xFFFF;
  CHAR16 *text = nullptr;
  EFI_STATUS status = dialog->ReadTextInput(entry.Title, 0, lines, nullptr, kLimit, &count, &text);

  // Back to the shell's colours on a clean screen, so the result stands alone.
  print.Out->SetAttribute(print.Out, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  print.Out->EnableCursor(print.Out, TRUE);
  print.Out->ClearScreen(print.Out);
  print.Text(kPrefix);
  print.Text(entry.Name);
  print.Text(u" status=");
  print.Hex(status);
  print.Text(u" count=");
  print.Decimal(count);
  print.Text(u" text=");
  print.Text(text != nullptr ? text : u"(null)");
  print.Text(u"\r\n");
  if (text != nullptr) st->BootServices->FreePool(text);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI DialogProbeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  Printer print{SystemTable->ConOut};
  VOID *interface = nullptr;
  EFI_STATUS status = SystemTable->BootServices->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status) || interface == nullptr) {
    print.Text(kPrefix);
    print.Text(u"SetupDialogProtocol NOT FOUND\r\n");
  } else {
    // Keys typed before the first box is drawn belong to the shell.
    SystemTable->ConIn->Reset(SystemTable->ConIn, FALSE);
    for (const Entry &entry : kEntries) Ask(print, SystemTable, static_cast<SetupDialogProtocol *>(interface), entry);
  }
  print.Text(kPrefix);
  print.Text(u"END\r\n");
  return EFI_SUCCESS;
}
