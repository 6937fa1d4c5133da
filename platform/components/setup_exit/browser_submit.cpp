// Reads package lists exported by the HII database (outside input) through
// the bounded walk of forms_snapshot.h; the device path of a list is taken
// from its device-path package and read only inside it.
#include "platform/components/setup_exit/browser_submit.h"

#include "platform/components/setup_defaults/forms_snapshot.h"
#include "platform/components/support/browser_pending.h"
#include "platform/components/support/config_header.h"
#include "platform/components/support/memory.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"

namespace platform {
namespace {

constexpr UINT8 kDevicePathPackage = 0x08;

struct Services {
  EFI_BOOT_SERVICES *Bs;
  EFI_RUNTIME_SERVICES *Rt;
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing;
};

UINT32 ReadU32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

// The body of the list's device-path package, or FALSE without one.
BOOLEAN FindDevicePath(const ExportedPackageList &list, const UINT8 **path, UINTN *length) {
  for (UINTN offset = sizeof(EFI_GUID) + 4; offset <= list.Size && list.Size - offset >= 4;) {
    UINT32 header = ReadU32(list.Data + offset);
    UINTN size = header & 0x00FFFFFF;
    if (size < 4 || size > list.Size - offset) return FALSE;
    if ((header >> 24) == kDevicePathPackage) {
      *path = list.Data + offset + 4;
      *length = size - 4;
      return *length != 0;
    }
    offset += size;
  }
  return FALSE;
}

// The varstore's header (lower-case hex), then "&" and Elements when given,
// as a pool string.
CHAR16 *BuildConfig(const Services &s, const VarstoreDeclaration &d, const CHAR16 *name, const UINT8 *path,
                    UINTN pathLength, const CHAR16 *elements) {
  UINTN elementsLength = 0;
  while (elements != nullptr && elements[elementsLength] != 0) ++elementsLength;
  UINTN length = ConfigHeaderLength(d.NameLength, pathLength) + 1 + elementsLength;
  CHAR16 *text = static_cast<CHAR16 *>(AllocateZeroed(s.Bs, (length + 1) * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  CHAR16 *out = WriteConfigHeader(text, d.Guid, name, d.NameLength, path, pathLength);
  if (elements != nullptr) {
    *out++ = u'&';
    CopyBytes(out, elements, elementsLength * sizeof(CHAR16));
  }
  return text;
}

// Whether Config (header and the browser's elements) changes what the
// driver holds for the varstore: its ExtractConfig answer for Header and
// Config are both laid over one block of the declared size. A driver that
// holds nothing for it (EFI_NOT_FOUND), or a varstore of size 0, counts as
// unchanged: the browser's own submit would not save it either. When the
// answer cannot be had or compared otherwise, the data counts as changed,
// and the driver's RouteConfig decides. EFI_OUT_OF_RESOURCES is returned.
EFI_STATUS Compare(const Services &s, const VarstoreDeclaration &d, const CHAR16 *header, const CHAR16 *config,
                   BOOLEAN *changed) {
  *changed = FALSE;
  if (d.Size == 0) return EFI_SUCCESS;
  CHAR16 *progress = nullptr;
  CHAR16 *results = nullptr;
  EFI_STATUS status = s.Routing->ExtractConfig(s.Routing, header, &progress, &results);
  if (status == EFI_NOT_FOUND) {
    FreeIfSet(s.Bs, results);
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(status) || results == nullptr) {
    FreeIfSet(s.Bs, results);
    *changed = TRUE;
    return EFI_SUCCESS;
  }
  UINT8 *stored = static_cast<UINT8 *>(AllocateZeroed(s.Bs, 2 * UINTN{d.Size}));
  if (stored == nullptr) {
    s.Bs->FreePool(results);
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *merged = stored + d.Size;
  UINTN blockSize = d.Size;
  status = s.Routing->ConfigToBlock(s.Routing, results, stored, &blockSize, &progress);
  if (!EFI_ERROR(status)) {
    CopyBytes(merged, stored, d.Size);
    blockSize = d.Size;
    status = s.Routing->ConfigToBlock(s.Routing, config, merged, &blockSize, &progress);
  }
  for (UINTN i = 0; i < d.Size; ++i) {
    if (stored[i] != merged[i]) *changed = TRUE;
  }
  if (EFI_ERROR(status)) *changed = TRUE;
  s.Bs->FreePool(stored);
  s.Bs->FreePool(results);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI SubmitThroughBrowserCallback(VOID *Context) {
  EFI_SYSTEM_TABLE *st = static_cast<EFI_SYSTEM_TABLE *>(Context);
  if (st == nullptr || st->BootServices == nullptr || st->RuntimeServices == nullptr) return EFI_INVALID_PARAMETER;
  Services s = {st->BootServices, st->RuntimeServices, nullptr, nullptr};
  if (EFI_ERROR(
          s.Bs->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&s.Browser))) ||
      EFI_ERROR(s.Bs->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr,
                                     reinterpret_cast<VOID **>(&s.Routing))) ||
      s.Browser == nullptr || s.Routing == nullptr) {
    return EFI_NOT_FOUND;
  }
  FormsSnapshot snapshot;
  EFI_STATUS status = TakeFormsSnapshot(s.Bs, &snapshot);
  if (EFI_ERROR(status)) return status;

  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < snapshot.Count && !EFI_ERROR(result); ++i) {
    const UINT8 *path = nullptr;
    UINTN pathLength = 0;
    if (!FindDevicePath(snapshot.Lists[i], &path, &pathLength)) continue;  // no driver to route to
    FormsSnapshot one = {s.Bs, &snapshot.Lists[i], 1};
    ForEachOpcode(one, [&](const IfrOpcode &op) {
      VarstoreDeclaration d;
      if (!ReadVarstoreDeclaration(op, &d) || d.NameLength == 0) return TRUE;
      CHAR16 *name = static_cast<CHAR16 *>(AllocateZeroed(s.Bs, (d.NameLength + 1) * sizeof(CHAR16)));
      if (name == nullptr) {
        result = EFI_OUT_OF_RESOURCES;
        return FALSE;
      }
      for (UINTN n = 0; n < d.NameLength; ++n) name[n] = d.Name[n];
      CHAR16 *elements = nullptr;
      EFI_STATUS pending = ReadBrowserElements(s.Bs, s.Browser, &d.Guid, name, 0, &elements);
      if (pending == EFI_OUT_OF_RESOURCES) result = pending;
      CHAR16 *config = elements != nullptr ? BuildConfig(s, d, name, path, pathLength, elements) : nullptr;
      CHAR16 *header = elements != nullptr ? BuildConfig(s, d, name, path, pathLength, nullptr) : nullptr;
      if (elements != nullptr && (config == nullptr || header == nullptr)) result = EFI_OUT_OF_RESOURCES;
      // Only what changed is saved, as the browser's own submit does. A
      // varstore two formsets declare is looked at once per list; after the
      // first save the second finds nothing changed.
      BOOLEAN changed = FALSE;
      if (config != nullptr && header != nullptr) {
        EFI_STATUS compared = Compare(s, d, header, config, &changed);
        if (EFI_ERROR(compared)) result = compared;
      }
      if (changed) {
        CHAR16 *progress = nullptr;
        EFI_STATUS routed = s.Routing->RouteConfig(s.Routing, config, &progress);
        if (EFI_ERROR(routed)) result = routed;
      }
      FreeIfSet(s.Bs, header);
      FreeIfSet(s.Bs, config);
      FreeIfSet(s.Bs, elements);
      s.Bs->FreePool(name);
      return EFI_ERROR(result) ? FALSE : TRUE;
    });
  }
  FreeFormsSnapshot(&snapshot);
  return result;
}

}  // namespace platform
