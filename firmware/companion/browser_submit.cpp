/*
 * Saves the form browser's pending edits by walking the exported package lists for varstore
 * declarations and routing the ones the browser holds. For each declaration, PendingElements
 * fetches the text, RouteVarstore puts the routing header before it, and PendingDiffers decides
 * whether RouteConfig is called. One Submit carries the protocols, the varstores already handled
 * and the failure status through these steps. A routing failure lets the walk go on, while running
 * out of memory ends it before the next package list.
 */
#include "firmware/companion/browser_submit.h"

#include "platform/components/setup_defaults/forms_snapshot.h"
#include "platform/components/support/memory.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"

namespace {

constexpr UINTN kMaxNameLength = 63;
constexpr UINTN kMaxVarstores = 256;

struct RoutedVarstore {
  EFI_GUID Guid;
  CHAR16 Name[kMaxNameLength + 1];
};

struct Submit {
  EFI_BOOT_SERVICES *Boot;
  EFI_RUNTIME_SERVICES *Runtime;
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
  RoutedVarstore *Routed;  // kMaxVarstores entries
  UINTN RoutedCount;
  // Starts as EFI_SUCCESS because Submit is zeroed. Running out of memory replaces an earlier
  // routing failure, since the loop over the lists stops on that value.
  EFI_STATUS Status;  // first failure
};

bool NameEquals(const CHAR16 *a, const CHAR16 *b) {
  // The loop runs until both strings have ended, so "AB" and "ABC" differ where the terminator
  // meets the C.
  for (; *a != 0 || *b != 0; ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

// The device path of the list's driver handle: the body of its device-path
// package. FALSE when the list has none.
BOOLEAN ListDevicePath(const platform::ExportedPackageList &list, const UINT8 **path, UINTN *length) {
  // Packages start after the list header: a 16-byte GUID and a 4-byte length.
  for (UINTN at = 20; at + 4 <= list.Size;) {
    const UINT8 *p = list.Data + at;
    // A package header is a 24-bit length, low byte first, and then the type: 2E 01 00 means 302
    // bytes.
    const UINTN size = p[0] | (p[1] << 8) | (p[2] << 16);
    // A length below 4 could keep the loop from advancing, and one beyond the remaining bytes
    // would lead outside the list.
    if (size < 4 || size > list.Size - at) return FALSE;
    if (p[3] == EFI_HII_PACKAGE_DEVICE_PATH) {
      *path = p + 4;
      *length = size - 4;
      return TRUE;
    }
    at += size;
  }
  return FALSE;
}

// Writes the high digit of each byte first and returns the position after the last digit. Like
// PutText it adds no terminator, so calls can be chained.
CHAR16 *PutHex(CHAR16 *out, const UINT8 *bytes, UINTN length) {
  static constexpr CHAR16 kDigits[] = u"0123456789abcdef";
  for (UINTN i = 0; i < length; ++i) {
    *out++ = kDigits[bytes[i] >> 4];
    *out++ = kDigits[bytes[i] & 0xF];
  }
  return out;
}

CHAR16 *PutText(CHAR16 *out, const CHAR16 *text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

// The browser's pending elements for the varstore, in pool; null when the
// open formset does not hold it.
CHAR16 *PendingElements(Submit &s, const EFI_GUID &guid, const CHAR16 *name) {
  UINTN size = 0;
  CHAR16 probe = 0;
  // A size of zero asks for the space needed. Any answer but EFI_BUFFER_TOO_SMALL means there is
  // nothing to fetch.
  if (s.Browser->BrowserCallback(s.Browser, &size, &probe, TRUE, &guid, name) != EFI_BUFFER_TOO_SMALL) return nullptr;
  // The extra zeroed character keeps the text terminated even if the browser fills all size bytes.
  auto *text = static_cast<CHAR16 *>(platform::AllocateZeroed(s.Boot, size + sizeof(CHAR16)));
  if (text == nullptr) {
    s.Status = EFI_OUT_OF_RESOURCES;
    return nullptr;
  }
  if (EFI_ERROR(s.Browser->BrowserCallback(s.Browser, &size, text, TRUE, &guid, name)) || text[0] == 0) {
    s.Boot->FreePool(text);
    return nullptr;
  }
  return text;
}

// Like the browser's own save, only a varstore whose pending copy differs
// from its variable is written; one without a variable (flag stores the
// driver has not written) holds nothing to save.
bool PendingDiffers(Submit &s, const CHAR16 *config, const platform::VarstoreDeclaration &varstore,
                    const CHAR16 *name) {
  const UINTN size = varstore.Size;
  // One allocation holds both copies, pending first and stored behind it; the added byte keeps the
  // request above zero for an empty varstore.
  auto *blocks = static_cast<UINT8 *>(platform::AllocateZeroed(s.Boot, 2 * size + 1));
  if (blocks == nullptr) {
    s.Status = EFI_OUT_OF_RESOURCES;
    return false;
  }
  UINT8 *pending = blocks;
  UINT8 *stored = blocks + size;
  UINTN storedSize = size;
  bool differs = false;
  // The stored size must equal the declared one. A larger variable fails the read and a smaller
  // one fails the comparison, and both count as no difference.
  if (!EFI_ERROR(s.Runtime->GetVariable(name, &varstore.Guid, nullptr, &storedSize, stored)) && storedSize == size) {
    // ConfigToBlock writes only the bytes that the elements name, so starting from the stored data
    // makes the others compare equal.
    platform::CopyBytes(pending, stored, size);
    UINTN blockSize = size;
    CHAR16 *progress = nullptr;
    if (!EFI_ERROR(s.Routing->ConfigToBlock(s.Routing, config, pending, &blockSize, &progress))) {
      for (UINTN i = 0; i < size && !differs; ++i) differs = pending[i] != stored[i];
    }
  }
  s.Boot->FreePool(blocks);
  return differs;
}

// Routes one varstore's pending copy; the header is
// GUID=<32 hex>&NAME=<4 hex per character>&PATH=<2 hex per byte>&.
void RouteVarstore(Submit &s, const platform::VarstoreDeclaration &varstore, const CHAR16 *name, const UINT8 *path,
                   UINTN pathLength) {
  const EFI_GUID &guid = varstore.Guid;
  for (UINTN i = 0; i < s.RoutedCount; ++i) {
    // Several packages may declare the same varstore; the first declaration handled wins.
    if (GuidEquals(s.Routed[i].Guid, guid) && NameEquals(s.Routed[i].Name, name)) return;
  }
  CHAR16 *elements = PendingElements(s, guid, name);
  if (elements == nullptr) return;
  // Recorded before the comparison, so a varstore without changes still counts as held by the
  // browser and yields EFI_SUCCESS at the end.
  if (s.RoutedCount < kMaxVarstores) {
    s.Routed[s.RoutedCount].Guid = guid;
    // Copies the full 64-character array, so name must point to a buffer of that size and not just
    // to a short string.
    platform::CopyBytes(s.Routed[s.RoutedCount].Name, name, sizeof(s.Routed[0].Name));
    ++s.RoutedCount;
  }

  UINTN nameLength = 0;
  while (name[nameLength] != 0) ++nameLength;
  UINTN elementsLength = 0;
  while (elements[elementsLength] != 0) ++elementsLength;
  // The terms follow the text in order, ending with the terminator. For a 5-character name and a
  // 24-byte path the header takes 5 + 32 + 6 + 20 + 6 + 48 + 1 = 118 characters.
  const UINTN length = 5 + 32 + 6 + 4 * nameLength + 6 + 2 * pathLength + 1 + elementsLength + 1;
  auto *config = static_cast<CHAR16 *>(platform::AllocateZeroed(s.Boot, length * sizeof(CHAR16)));
  if (config == nullptr) {
    s.Boot->FreePool(elements);
    s.Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  CHAR16 *out = PutText(config, u"GUID=");
  // The GUID is written in memory order, so its first field appears low byte first.
  out = PutHex(out, reinterpret_cast<const UINT8 *>(&guid), sizeof(guid));
  out = PutText(out, u"&NAME=");
  for (UINTN i = 0; i < nameLength; ++i) {
    // Name characters go high byte first, unlike their order in memory: S becomes 0053.
    const UINT8 unit[2] = {static_cast<UINT8>(name[i] >> 8), static_cast<UINT8>(name[i])};
    out = PutHex(out, unit, 2);
  }
  out = PutText(out, u"&PATH=");
  out = PutHex(out, path, pathLength);
  out = PutText(out, u"&");
  out = PutText(out, elements);
  *out = 0;
  s.Boot->FreePool(elements);

  EFI_STATUS status = EFI_SUCCESS;
  if (PendingDiffers(s, config, varstore, name)) {
    CHAR16 *progress = nullptr;
    status = s.Routing->RouteConfig(s.Routing, config, &progress);
  }
  s.Boot->FreePool(config);
  if (EFI_ERROR(status) && !EFI_ERROR(s.Status)) s.Status = status;
}

}  // namespace

EFI_STATUS EFIAPI SubmitFirmwareBrowser(VOID *Context) {
  auto *st = static_cast<EFI_SYSTEM_TABLE *>(Context);
  if (st == nullptr) return EFI_INVALID_PARAMETER;
  Submit s = {};
  s.Boot = st->BootServices;
  s.Runtime = st->RuntimeServices;
  VOID *interface = nullptr;
  // A missing protocol is reported as EFI_NOT_READY, the same answer as for a browser without an
  // open formset.
  if (EFI_ERROR(s.Boot->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &interface))) return EFI_NOT_READY;
  s.Browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  if (EFI_ERROR(s.Boot->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr, &interface))) {
    return EFI_NOT_READY;
  }
  s.Routing = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(interface);
  s.Routed = static_cast<RoutedVarstore *>(platform::AllocateZeroed(s.Boot, kMaxVarstores * sizeof(RoutedVarstore)));
  if (s.Routed == nullptr) return EFI_OUT_OF_RESOURCES;

  platform::FormsSnapshot snapshot;
  EFI_STATUS status = platform::TakeFormsSnapshot(s.Boot, &snapshot);
  if (EFI_ERROR(status)) {
    s.Boot->FreePool(s.Routed);
    return status;
  }
  for (UINTN i = 0; i < snapshot.Count && s.Status != EFI_OUT_OF_RESOURCES; ++i) {
    const UINT8 *path = nullptr;
    UINTN pathLength = 0;
    // Routing finds a driver by its handle's path; a list without one has no driver to reach.
    if (!ListDevicePath(snapshot.Lists[i], &path, &pathLength)) continue;
    UINTN offset = 0;
    const UINT8 *package = nullptr;
    UINTN length = 0;
    while (platform::NextFormsPackage(snapshot.Lists[i], &offset, &package, &length)) {
      platform::IfrWalk walk(package, length);
      platform::IfrOpcode opcode;
      while (walk.Next(&opcode)) {
        platform::VarstoreDeclaration varstore;
        // Longer names are skipped, so the terminator lands at index 63 at most.
        if (!platform::ReadVarstoreDeclaration(opcode, &varstore) || varstore.NameLength > kMaxNameLength) continue;
        CHAR16 name[kMaxNameLength + 1];
        for (UINTN k = 0; k < varstore.NameLength; ++k) name[k] = varstore.Name[k];
        name[varstore.NameLength] = 0;
        RouteVarstore(s, varstore, name, path, pathLength);
      }
    }
  }
  // The device path and the opcodes point into the snapshot, so it is freed only after the whole
  // walk.
  platform::FreeFormsSnapshot(&snapshot);
  s.Boot->FreePool(s.Routed);
  if (EFI_ERROR(s.Status)) return s.Status;
  return s.RoutedCount == 0 ? EFI_NOT_READY : EFI_SUCCESS;
}
