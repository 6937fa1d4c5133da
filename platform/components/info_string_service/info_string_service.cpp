// SetInfoString takes no instance pointer, so it reaches its record through
// the one pointer that InstallInfoStringService sets; each install (each
// boot on the host) replaces it.
#include "platform/components/info_string_service/info_string_service.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"
#include "uefi/platform/info_string_locator_protocol.h"
#include "uefi/protocol/hii_string.h"

namespace platform {
namespace {

// The pool record behind one install. SetInfoString reads BootServices back from it for its
// protocol lookups and pool calls.
struct InfoStringService {
  InfoStringServiceProtocol Protocol;
  EFI_BOOT_SERVICES *BootServices;
};

InfoStringService *gInfoStringService = nullptr;

// One language of the package list and the text the line had in it.
struct LanguageEntry {
  // Points into the split language list, so that list has to stay allocated while the entries are
  // in use.
  const CHAR8 *Code;
  CHAR16 *OldText;  // pool; null when the language had no text to restore
};

// Compares the six characters before the prefix's terminator. A shorter code mismatches at its own
// terminator, so the loop does not read past its end: "x-UEFI-abc" matches, "x-U" fails at index
// 3.
bool IsKeywordLanguage(const CHAR8 *code) {
  const CHAR8 prefix[] = "x-UEFI";
  for (UINTN i = 0; i + 1 < sizeof(prefix); ++i) {
    if (code[i] != prefix[i]) return false;
  }
  return true;
}

// The languages of Handle as a ';'-separated pool text, or null.
CHAR8 *GetLanguages(EFI_BOOT_SERVICES *bs, EFI_HII_STRING_PROTOCOL *hiiString, EFI_HII_HANDLE handle,
                    EFI_STATUS *status) {
  // The first call passes no buffer and size 0, so EFI_BUFFER_TOO_SMALL is the answer that brings
  // the needed size. A success here is turned into EFI_NOT_FOUND, because the caller takes null as
  // failure and returns this status.
  UINTN size = 0;
  *status = hiiString->GetLanguages(hiiString, handle, nullptr, &size);
  if (*status != EFI_BUFFER_TOO_SMALL) {
    if (!EFI_ERROR(*status)) *status = EFI_NOT_FOUND;
    return nullptr;
  }
  // One zeroed byte beyond the size passed on, so the scans in SetInfoString find a terminator
  // even if the list came without one.
  CHAR8 *languages = static_cast<CHAR8 *>(AllocateZeroed(bs, size + 1));
  if (languages == nullptr) {
    *status = EFI_OUT_OF_RESOURCES;
    return nullptr;
  }
  *status = hiiString->GetLanguages(hiiString, handle, languages, &size);
  if (EFI_ERROR(*status)) {
    bs->FreePool(languages);
    return nullptr;
  }
  return languages;
}

// The text of Id in Language (pool), or null with the status.
CHAR16 *GetText(EFI_BOOT_SERVICES *bs, EFI_HII_STRING_PROTOCOL *hiiString, const CHAR8 *language, EFI_HII_HANDLE handle,
                EFI_STRING_ID id, EFI_STATUS *status) {
  UINTN size = 0;
  *status = hiiString->GetString(hiiString, language, handle, id, nullptr, &size, nullptr);
  if (*status != EFI_BUFFER_TOO_SMALL) {
    if (!EFI_ERROR(*status)) *status = EFI_NOT_FOUND;
    return nullptr;
  }
  CHAR16 *text = static_cast<CHAR16 *>(AllocateZeroed(bs, size + sizeof(CHAR16)));
  if (text == nullptr) {
    *status = EFI_OUT_OF_RESOURCES;
    return nullptr;
  }
  *status = hiiString->GetString(hiiString, language, handle, id, text, &size, nullptr);
  if (EFI_ERROR(*status)) {
    bs->FreePool(text);
    return nullptr;
  }
  return text;
}

EFI_STATUS EFIAPI SetInfoString(UINTN Id, const CHAR16 *String) {
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  InfoStringService *self = gInfoStringService;
  if (self == nullptr) return EFI_NOT_STARTED;
  EFI_BOOT_SERVICES *bs = self->BootServices;
  // The locator takes a UINT32. Without this check the cast below would turn 0x100000001 into Id 1
  // and change another line.
  if (Id > 0xFFFFFFFFu) return EFI_NOT_FOUND;

  VOID *protocol = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kInfoStringLocatorProtocolGuid, nullptr, &protocol)) || protocol == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto *locator = static_cast<InfoStringLocatorProtocol *>(protocol);
  protocol = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &protocol)) || protocol == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto *hiiString = static_cast<EFI_HII_STRING_PROTOCOL *>(protocol);

  EFI_HII_HANDLE handle = nullptr;
  EFI_STRING_ID stringId = 0;
  EFI_STATUS status = locator->LocateInfoString(static_cast<UINT32>(Id), &handle, &stringId);
  if (EFI_ERROR(status)) return status;

  CHAR8 *languages = GetLanguages(bs, hiiString, handle, &status);
  if (languages == nullptr) return status;

  // Split the language list in place and keep each language's old text.
  UINTN count = 1;
  // One more than the separators: "en-US;fr-FR" gives 2. Empty and keyword parts are counted too,
  // so this is an upper limit for used.
  for (CHAR8 *c = languages; *c != 0; ++c) count += *c == ';' ? 1 : 0;
  auto *entries = static_cast<LanguageEntry *>(AllocateZeroed(bs, count * sizeof(LanguageEntry)));
  if (entries == nullptr) {
    bs->FreePool(languages);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN used = 0;
  // For "en-US;x-UEFI-abc;fr-FR" count is 3, but the keyword language is passed over and used ends
  // at 2.
  for (CHAR8 *start = languages; *start != 0 && used < count;) {
    CHAR8 *end = start;
    while (*end != 0 && *end != ';') ++end;
    // Must be read before the separator is overwritten, since afterwards the end of a part and the
    // end of the list look the same.
    bool last = *end == 0;
    *end = 0;
    if (*start != 0 && !IsKeywordLanguage(start)) entries[used++].Code = start;
    if (last) break;
    start = end + 1;
  }

  status = used == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
  // Every old text is read before any language is written. A failed read ends this loop and keeps
  // the next one from starting, so the line is still untouched then.
  for (UINTN i = 0; i < used && !EFI_ERROR(status); ++i) {
    entries[i].OldText = GetText(bs, hiiString, entries[i].Code, handle, stringId, &status);
  }
  UINTN set = 0;
  for (; set < used && !EFI_ERROR(status); ++set) {
    status = hiiString->SetString(hiiString, handle, stringId, entries[set].Code, String, nullptr);
    // Leaves before set is raised, so set counts only the languages written. If the second of
    // three fails, set is 1 and only entry 0 is restored.
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    for (UINTN i = 0; i < set; ++i) {
      if (entries[i].OldText != nullptr) {
        // The result is dropped so that the caller gets the error that caused the restore.
        hiiString->SetString(hiiString, handle, stringId, entries[i].Code, entries[i].OldText, nullptr);
      }
    }
  }
  for (UINTN i = 0; i < used; ++i) FreeIfSet(bs, entries[i].OldText);
  bs->FreePool(entries);
  bs->FreePool(languages);
  return status;
}

}  // namespace

EFI_STATUS InstallInfoStringService(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *service = static_cast<InfoStringService *>(AllocateZeroed(bs, sizeof(InfoStringService)));
  if (service == nullptr) return EFI_OUT_OF_RESOURCES;
  service->Protocol.SetInfoString = SetInfoString;
  service->BootServices = bs;
  EFI_STATUS status = InstallInstance(bs, nullptr, &kInfoStringServiceProtocolGuid, &service->Protocol, service);
  if (EFI_ERROR(status)) return status;
  // Set only after the protocol is installed, so a failed install leaves the previous record in
  // use.
  gInfoStringService = service;
  return EFI_SUCCESS;
}

}  // namespace platform
