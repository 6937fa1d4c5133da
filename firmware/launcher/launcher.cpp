// The launcher: a small front page for the Setup driver on real firmware.
// It asks the companion driver for the platform's post-start step, lists the
// four formsets in tab order with the HII handles that FormsetHandleProtocol
// answers, and opens the chosen one with the form browser. F9 opens the boot
// menu, F12 its network boot options (boot_menu.h). A reset request from the
// browser resets the machine; Esc leaves the launcher. Before all that it
// waits the saved Startup Delay, in which F9 and F12 open their menus at
// once and F10 goes on to the front page.
#include "firmware/launcher/boot_menu.h"
#include "firmware/launcher/console_io.h"
#include "platform/components/start_delay/start_delay.h"
#include "uefi/platform/companion_control_protocol.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

struct FormsetChoice {
  const CHAR16 *Title;
  EFI_GUID Guid;
};

// The formsets the Setup driver registers, in the order of Setup's tabs.
constexpr FormsetChoice kFormsets[] = {
    {u"Main", {0x4d2b0b66, 0x3c1e, 0x4115, {0xb8, 0x10, 0x30, 0xef, 0x86, 0x69, 0xeb, 0x08}}},
    {u"Security", {0xd6e5d4dd, 0x1537, 0x4680, {0xb8, 0x04, 0x67, 0x6f, 0xb7, 0xe3, 0x6d, 0xb5}}},
    {u"Advanced", {0x61f90f18, 0x922d, 0x4f5a, {0xba, 0x21, 0x5d, 0x11, 0xed, 0x8d, 0xd1, 0xd5}}},
    {u"UEFI Drivers", {0x23d6d0fe, 0x1f6f, 0x4260, {0x8a, 0xe2, 0x5e, 0x97, 0xbf, 0x09, 0xb0, 0xc9}}},
};
constexpr UINTN kFormsetCount = sizeof(kFormsets) / sizeof(kFormsets[0]);

// Title row, first entry row and hint row of the menu.
constexpr UINTN kTitleRow = 1;
constexpr UINTN kFirstEntryRow = 4;
constexpr UINTN kHintRow = kFirstEntryRow + kFormsetCount + 2;

struct Launcher {
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;
  FormsetHandleProtocol *Formsets;
  CompanionControlProtocol *Companion;
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_HANDLE Handles[kFormsetCount];
  UINTN Selected;
  EFI_STATUS LastStatus;  // of the last SendForm
};

void Text(const Launcher &l, const CHAR16 *text) { launcher::Text(l.System, text); }

void TextAt(const Launcher &l, UINTN column, UINTN row, const CHAR16 *text) {
  launcher::TextAt(l.System, column, row, text);
}

void Hex(const Launcher &l, UINT64 value) {
  CHAR16 digits[17];
  for (int i = 15; i >= 0; --i) {
    UINT64 nibble = value & 0xF;
    digits[i] = static_cast<CHAR16>(nibble < 10 ? u'0' + nibble : u'A' + nibble - 10);
    value >>= 4;
  }
  digits[16] = 0;
  Text(l, digits);
}

void DrawMenu(const Launcher &l, const CHAR16 *note) {
  l.Out->SetAttribute(l.Out, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  l.Out->ClearScreen(l.Out);
  TextAt(l, 2, kTitleRow, u"Setup");
  TextAt(l, 2, kTitleRow + 1, u"Choose a menu:");
  for (UINTN i = 0; i < kFormsetCount; ++i) {
    const bool selected = i == l.Selected;
    l.Out->SetAttribute(l.Out,
                        selected ? EfiTextAttr(EFI_BLACK, EFI_LIGHTGRAY) : EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
    const CHAR16 digit[] = {static_cast<CHAR16>(u'1' + i), u'.', u' ', 0};
    TextAt(l, 4, kFirstEntryRow + i, selected ? u"> " : u"  ");
    Text(l, digit);
    Text(l, kFormsets[i].Title);
    if (l.Handles[i] == nullptr) Text(l, u" (not registered)");
    l.Out->SetAttribute(l.Out, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  }
  TextAt(l, 2, kHintRow, u"Up/Down and Enter, or 1-4, to open a menu; Esc to leave");
  TextAt(l, 2, kHintRow + 1, u"F9 Boot Menu   F12 Network Boot");
  if (note != nullptr) TextAt(l, 2, kHintRow + 3, note);
  if (EFI_ERROR(l.LastStatus)) Hex(l, l.LastStatus);
}

// Opens formset i in the browser and acts on its action request. Returns
// the note the menu shows afterwards, or null.
const CHAR16 *Open(Launcher &l, UINTN i) {
  l.LastStatus = EFI_SUCCESS;
  if (l.Handles[i] == nullptr) return u"That menu is not registered.";
  if (l.Browser == nullptr) return u"This firmware has no form browser.";
  EFI_HII_HANDLE handle = l.Handles[i];
  // The firmware's browser takes a null formset GUID to mean the standard
  // platform-setup class, which ours are not: name the formset.
  EFI_GUID formset = kFormsets[i].Guid;
  EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
  l.LastStatus = l.Browser->SendForm(l.Browser, &handle, 1, &formset, 0, nullptr, &request);
  if (request == EFI_BROWSER_ACTION_REQUEST_RESET) {
    l.System->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
  return EFI_ERROR(l.LastStatus) ? u"The form browser could not show that menu, status 0x" : nullptr;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI LauncherEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Launcher l = {};
  l.System = SystemTable;
  l.Boot = SystemTable->BootServices;
  l.Out = SystemTable->ConOut;

  // A person may sit in Setup for a long time.
  l.Boot->SetWatchdogTimer(0, 0, 0, nullptr);

  VOID *interface = nullptr;
  if (EFI_ERROR(l.Boot->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &interface)) || interface == nullptr) {
    Text(l, u"Setup launcher: the Setup driver is not loaded (no FormsetHandleProtocol).\r\n");
    return EFI_NOT_FOUND;
  }
  l.Formsets = static_cast<FormsetHandleProtocol *>(interface);

  // Startup Delay: the keys of this front page end the wait.
  constexpr platform::StartKey kStartKeys[] = {
      {SCAN_F9, u"F9", u"Boot Menu"}, {SCAN_F10, u"F10", u"Setup"}, {SCAN_F12, u"F12", u"Network Boot"}};
  EFI_INPUT_KEY startKey = {SCAN_NULL, CHAR_NULL};
  platform::WaitStartupDelay(SystemTable, platform::ReadStartupDelaySeconds(SystemTable), kStartKeys,
                             sizeof(kStartKeys) / sizeof(kStartKeys[0]), &startKey);

  // The platform tells its components that System Information can be read
  // once the Setup driver runs; here that moment is the launcher's start.
  interface = nullptr;
  if (!EFI_ERROR(l.Boot->LocateProtocol(&kCompanionControlProtocolGuid, nullptr, &interface)) && interface != nullptr) {
    l.Companion = static_cast<CompanionControlProtocol *>(interface);
    l.Companion->SignalSetupInfoReady(l.Companion);
  }

  interface = nullptr;
  if (!EFI_ERROR(l.Boot->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &interface))) {
    l.Browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  }
  for (UINTN i = 0; i < kFormsetCount; ++i) l.Handles[i] = l.Formsets->GetFormsetHiiHandle(&kFormsets[i].Guid);

  DrawMenu(l, nullptr);
  for (;;) {
    // A menu key that ended the Startup Delay is taken first.
    EFI_INPUT_KEY key =
        startKey.ScanCode == SCAN_F9 || startKey.ScanCode == SCAN_F12 ? startKey : launcher::ReadKey(l.System);
    startKey = {SCAN_NULL, CHAR_NULL};
    const CHAR16 *note = nullptr;
    if (key.ScanCode == SCAN_ESC) break;
    if (key.ScanCode == SCAN_UP) {
      l.Selected = (l.Selected + kFormsetCount - 1) % kFormsetCount;
    } else if (key.ScanCode == SCAN_DOWN) {
      l.Selected = (l.Selected + 1) % kFormsetCount;
    } else if (key.UnicodeChar >= u'1' && key.UnicodeChar < u'1' + kFormsetCount) {
      l.Selected = key.UnicodeChar - u'1';
      note = Open(l, l.Selected);
    } else if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      note = Open(l, l.Selected);
    } else if (key.ScanCode == SCAN_F9 || key.ScanCode == SCAN_F12) {
      l.LastStatus = EFI_SUCCESS;
      note = launcher::RunBootMenu(
          l.System, l.Companion,
          key.ScanCode == SCAN_F9 ? launcher::BootMenuKind::All : launcher::BootMenuKind::Network);
    } else {
      continue;
    }
    DrawMenu(l, note);
  }
  l.Out->ClearScreen(l.Out);
  return EFI_SUCCESS;
}
