#include "driver/hii/hii_string.h"

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/hii/language.h"
#include "driver/hii/package_list.h"
#include "uefi/global_variable.h"
#include "uefi/protocol/hii_string.h"

namespace {

// The PlatformLang value as a terminated string (pool), or null. A value
// stored without its NUL is copied into a terminated buffer.
CHAR8 *ReadPlatformLanguage() {
  PoolBuffer<CHAR8> text;
  UINTN size = 0;
  if (EFI_ERROR(ReadVariableAlloc(u"PlatformLang", &EFI_GLOBAL_VARIABLE, &text, &size)) || !text) return nullptr;
  for (UINTN i = 0; i < size; ++i) {
    if (text.Get()[i] == 0) return text.Release();
  }
  CHAR8 *terminated = static_cast<CHAR8 *>(PoolAllocZero(size + 1));
  if (terminated != nullptr) MemCopy(terminated, text.Get(), size);
  return terminated;
}

CHAR16 *FetchString(EFI_HII_STRING_PROTOCOL *hiiString, const CHAR8 *language, EFI_HII_HANDLE hiiHandle,
                    EFI_STRING_ID stringId) {
  UINTN size = 0;
  // A null buffer of size 0 asks for the length in bytes. EFI_BUFFER_TOO_SMALL is the expected
  // answer; any other status ends the fetch.
  EFI_STATUS status = hiiString->GetString(hiiString, language, hiiHandle, stringId, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // Room for a terminator beyond what was reported.
  PoolBuffer<CHAR16> text(static_cast<CHAR16 *>(PoolAllocZero(size + sizeof(CHAR16))));
  if (!text) return nullptr;
  status = hiiString->GetString(hiiString, language, hiiHandle, stringId, text.Get(), &size, nullptr);
  if (EFI_ERROR(status)) return nullptr;
  return text.Release();
}

}  // namespace

CHAR16 *GetStringInLanguage(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language) {
  EFI_HII_STRING_PROTOCOL *hiiString = gServices.HiiString;
  if (hiiString == nullptr) return nullptr;
  PoolBuffer<CHAR8> supported(GetSupportedLanguages(HiiHandle));
  if (!supported) return nullptr;
  PoolBuffer<CHAR8> platformLanguage(ReadPlatformLanguage());
  PoolBuffer<CHAR8> best(SelectBestLanguage(supported.Get(), Language != nullptr ? Language : "",
                                            platformLanguage ? platformLanguage.Get() : "", supported.Get(), nullptr));
  if (!best) return nullptr;
  return FetchString(hiiString, best.Get(), HiiHandle, StringId);
}

CHAR16 *GetDisplayString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  CHAR16 *text = GetStringInLanguage(HiiHandle, StringId, nullptr);
  // Needed when the chosen language lacks the id, since the first call does not go on to another
  // language.
  if (text == nullptr) text = GetStringInLanguage(HiiHandle, StringId, "en-US");
  return text;
}

CHAR16 *GetSharedString(EFI_STRING_ID StringId) {
  EFI_HII_HANDLE handle = FindPackageList(&kStringsPackageListGuid);
  if (handle == nullptr) return nullptr;
  return GetDisplayString(handle, StringId);
}

EFI_STRING_ID SetStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text) {
  EFI_HII_STRING_PROTOCOL *hiiString = gServices.HiiString;
  if (hiiString == nullptr) return 0;
  PoolBuffer<CHAR8> languages(GetSupportedLanguages(HiiHandle));
  if (!languages) return 0;

  EFI_STATUS status = EFI_INVALID_PARAMETER;
  CHAR8 *code = languages.Get();
  while (*code != 0) {
    CHAR8 *end = code;
    while (*end != 0 && *end != ';') ++end;
    BOOLEAN last = *end == 0;
    *end = 0;  // split the list copy in place
    BOOLEAN uefiCode = (end - code) >= 6 && MemCompare(code, "x-UEFI", 6) == 0;
    if (end != code && !uefiCode) {
      if (StringId == 0) {
        status = hiiString->NewString(hiiString, HiiHandle, &StringId, code, nullptr, Text, nullptr);
      } else {
        status = hiiString->SetString(hiiString, HiiHandle, StringId, code, Text, nullptr);
      }
      if (EFI_ERROR(status)) break;
    }
    if (last) break;
    code = end + 1;
  }
  return EFI_ERROR(status) ? 0 : StringId;
}
