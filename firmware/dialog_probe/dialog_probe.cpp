// Dialog probe: run from the UEFI shell after the companion has installed
// SetupDialogProtocol with its console presenter. It asks for two text
// entries through ReadTextInput, one after the other, and after each prints
// "DIALOGPROBE: <entry> status=<hex> count=<n> text=<typed>" on ConOut
// (text=(null) when no text came back); the last line is "DIALOGPROBE: END".
// Each entry has a title, a current-value line, a hint line and a limit of
// kLimit characters.
#include "uefi/platform/setup_dialog_protocol.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

constexpr CHAR16 kPrefix[] = u"DIALOGPROBE: ";
constexpr UINT16 kLimit = 8;

struct Entry {
  const CHAR16 *Name;   // names the result line
  const CHAR16 *Title;
  const CHAR16 *Current;
  const CHAR16 *Hint;
};

constexpr Entry kEntries[] = {
    {u"Entry1", u"Asset Tag", u"Current value: OLD-TAG", u"Enter saves, Esc cancels"},
    {u"Entry2", u"Owner Tag", u"Current value: NOBODY", u"Enter saves, Esc cancels"},
};

struct Printer {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;

  void Text(const CHAR16 *text) const { Out->OutputString(Out, text); }

  void Hex(UINT64 value) const {
    CHAR16 digits[19] = u"0x";
    UINTN length = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      UINT64 nibble = (value >> shift) & 0xF;
      if (nibble == 0 && !started && shift != 0) continue;
      started = true;
      digits[length++] = static_cast<CHAR16>(nibble < 10 ? u'0' + nibble : u'A' + nibble - 10);
    }
    digits[length] = 0;
    Text(digits);
  }

  void Decimal(UINTN value) const {
    CHAR16 digits[21];
    UINTN n = 20;
    digits[n] = 0;
    do {
      digits[--n] = static_cast<CHAR16>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    Text(digits + n);
  }
};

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
