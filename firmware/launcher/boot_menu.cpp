#include "firmware/launcher/boot_menu.h"

#include "firmware/launcher/console_io.h"
#include "uefi/global_variable.h"
#include "uefi/protocol/device_path.h"

namespace launcher {
namespace {

constexpr UINT32 kLoadOptionActive = 0x00000001;
constexpr UINT32 kLoadOptionHidden = 0x00000008;
constexpr UINT8 kMacAddressNode = 0x0B;  // messaging device path: a network interface
constexpr UINTN kMaxEntries = 16;
constexpr UINTN kDescriptionChars = 60;  // shown; a longer one is cut
constexpr UINTN kTitleRow = 1;
constexpr UINTN kFirstEntryRow = 4;
constexpr UINT32 kBootNextAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The launcher's path numbers, as CompanionControlProtocol takes them.
constexpr UINT8 kPathBootMenu = 1;
constexpr UINT8 kPathNetworkBoot = 3;

struct Entry {
  UINT16 Number;
  CHAR16 Description[kDescriptionChars + 1];
};

struct Menu {
  Entry Entries[kMaxEntries];
  UINTN Count;
  UINTN Selected;
};

// A variable read whole into pool memory (freed by the caller), or null.
UINT8 *ReadVariable(EFI_SYSTEM_TABLE *st, const CHAR16 *name, UINTN *size) {
  EFI_GUID global = EFI_GLOBAL_VARIABLE;
  *size = 0;
  if (st->RuntimeServices->GetVariable(name, &global, nullptr, size, nullptr) != EFI_BUFFER_TOO_SMALL || *size == 0) {
    return nullptr;
  }
  VOID *buffer = nullptr;
  if (EFI_ERROR(st->BootServices->AllocatePool(EfiBootServicesData, *size, &buffer))) return nullptr;
  if (EFI_ERROR(st->RuntimeServices->GetVariable(name, &global, nullptr, size, buffer))) {
    st->BootServices->FreePool(buffer);
    return nullptr;
  }
  return static_cast<UINT8 *>(buffer);
}

UINT16 ReadUint16(const UINT8 *p) { return static_cast<UINT16>(p[0] | (p[1] << 8)); }

// True when a node of the device path (Bytes, Size) is a MAC address node;
// a path that runs past its bytes ends the walk.
BOOLEAN GoesThroughNetwork(const UINT8 *bytes, UINTN size) {
  UINTN at = 0;
  while (at + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= size) {
    const auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes + at);
    UINT16 length = DevicePathNodeLength(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > size - at) return FALSE;
    if (node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return FALSE;
    if (node->Type == MESSAGING_DEVICE_PATH && node->SubType == kMacAddressNode) return TRUE;
    at += length;
  }
  return FALSE;
}

// Boot#### as an entry when it is shown for Kind: a load option of
// attributes, path length, a NUL-terminated description and the path,
// every part inside its bytes.
BOOLEAN ReadEntry(EFI_SYSTEM_TABLE *st, UINT16 number, BootMenuKind kind, Entry *entry) {
  const CHAR16 kHex[] = u"0123456789ABCDEF";
  CHAR16 name[] = u"Boot0000";
  for (UINTN i = 0; i < 4; ++i) name[4 + i] = kHex[(number >> (12 - 4 * i)) & 0xF];
  UINTN size = 0;
  UINT8 *option = ReadVariable(st, name, &size);
  if (option == nullptr) return FALSE;
  BOOLEAN shown = FALSE;
  if (size >= 6) {
    UINT32 attributes = option[0] | (option[1] << 8) | (option[2] << 16) | (static_cast<UINT32>(option[3]) << 24);
    UINT16 pathLength = ReadUint16(option + 4);
    UINTN at = 6;
    UINTN chars = 0;
    while (at + 1 < size && ReadUint16(option + at) != 0) {
      if (chars < kDescriptionChars) entry->Description[chars++] = static_cast<CHAR16>(ReadUint16(option + at));
      at += 2;
    }
    entry->Description[chars] = 0;
    BOOLEAN whole = at + 1 < size && pathLength <= size - (at + 2);
    shown = whole && (attributes & kLoadOptionActive) != 0 && (attributes & kLoadOptionHidden) == 0;
    if (shown && kind == BootMenuKind::Network) shown = GoesThroughNetwork(option + at + 2, pathLength);
  }
  entry->Number = number;
  st->BootServices->FreePool(option);
  return shown;
}

void ReadMenu(EFI_SYSTEM_TABLE *st, BootMenuKind kind, Menu *menu) {
  menu->Count = 0;
  menu->Selected = 0;
  UINTN size = 0;
  UINT8 *order = ReadVariable(st, u"BootOrder", &size);
  if (order == nullptr) return;
  for (UINTN i = 0; i + 1 < size && menu->Count < kMaxEntries; i += 2) {
    if (ReadEntry(st, ReadUint16(order + i), kind, &menu->Entries[menu->Count])) ++menu->Count;
  }
  st->BootServices->FreePool(order);
}

const CHAR16 *Title(BootMenuKind kind) { return kind == BootMenuKind::All ? u"Boot Menu" : u"Network Boot"; }

void Draw(EFI_SYSTEM_TABLE *st, BootMenuKind kind, const Menu &menu) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = st->ConOut;
  out->SetAttribute(out, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  out->ClearScreen(out);
  TextAt(st, 2, kTitleRow, Title(kind));
  TextAt(st, 2, kTitleRow + 1, u"Choose what to start:");
  for (UINTN i = 0; i < menu.Count; ++i) {
    const bool selected = i == menu.Selected;
    out->SetAttribute(out, selected ? EfiTextAttr(EFI_BLACK, EFI_LIGHTGRAY) : EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
    TextAt(st, 4, kFirstEntryRow + i, selected ? u"> " : u"  ");
    Text(st, menu.Entries[i].Description);
    out->SetAttribute(out, EfiTextAttr(EFI_LIGHTGRAY, EFI_BLACK));
  }
  TextAt(st, 2, kFirstEntryRow + menu.Count + 1, u"Up/Down and Enter to start it; Esc to go back");
}

}  // namespace

const CHAR16 *RunBootMenu(EFI_SYSTEM_TABLE *SystemTable, CompanionControlProtocol *Companion, BootMenuKind Kind) {
  // Without the companion there is no password service, so no password to ask.
  if (Companion != nullptr) {
    EFI_STATUS asked =
        Companion->AskStartPassword(Companion, Kind == BootMenuKind::All ? kPathBootMenu : kPathNetworkBoot);
    if (asked == EFI_ACCESS_DENIED) {
      return Kind == BootMenuKind::All ? u"Boot Menu refused: the Administrator password was not given."
                                       : u"Network Boot refused: the Administrator password was not given.";
    }
  }
  Menu menu;
  ReadMenu(SystemTable, Kind, &menu);
  if (menu.Count == 0) {
    return Kind == BootMenuKind::All ? u"The firmware has no boot option." : u"No network boot option on this machine.";
  }
  Draw(SystemTable, Kind, menu);
  for (;;) {
    EFI_INPUT_KEY key = ReadKey(SystemTable);
    if (key.ScanCode == SCAN_ESC) return nullptr;
    if (key.ScanCode == SCAN_UP) {
      menu.Selected = (menu.Selected + menu.Count - 1) % menu.Count;
    } else if (key.ScanCode == SCAN_DOWN) {
      menu.Selected = (menu.Selected + 1) % menu.Count;
    } else if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      EFI_GUID global = EFI_GLOBAL_VARIABLE;
      UINT16 next = menu.Entries[menu.Selected].Number;
      if (EFI_ERROR(SystemTable->RuntimeServices->SetVariable(u"BootNext", &global, kBootNextAttributes, sizeof(next),
                                                              &next))) {
        return u"The firmware did not take the boot option (BootNext).";
      }
      SystemTable->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    } else {
      continue;
    }
    Draw(SystemTable, Kind, menu);
  }
}

}  // namespace launcher
