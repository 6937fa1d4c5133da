#include "driver/hii/language.h"

#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/var_args.h"
#include "uefi/protocol/hii_string.h"

namespace {

// Characters of the first code of text: up to the first ";" or the end.
UINTN CodeLength(const CHAR8 *text) {
  UINTN n = 0;
  while (text[n] != 0 && text[n] != ';') ++n;
  return n;
}

// The first supported code of which the first length characters equal those
// of candidate, and its length.
const CHAR8 *FindCode(const CHAR8 *supported, const CHAR8 *candidate, UINTN length, UINTN *codeLength) {
  const CHAR8 *code = supported;
  while (*code != 0) {
    if (*code == ';') {
      ++code;
      continue;
    }
    UINTN c = CodeLength(code);
    if (c >= length && MemCompare(code, candidate, length) == 0) {
      *codeLength = c;
      return code;
    }
    code += c;
  }
  return nullptr;
}

}  // namespace

CHAR8 *GetSupportedLanguages(EFI_HII_HANDLE HiiHandle) {
  EFI_HII_STRING_PROTOCOL *hiiString = gServices.HiiString;
  if (hiiString == nullptr) return nullptr;
  UINTN size = 0;
  EFI_STATUS status = hiiString->GetLanguages(hiiString, HiiHandle, nullptr, &size);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // One byte more than reported, so the list is terminated whatever comes back.
  PoolBuffer<CHAR8> languages(static_cast<CHAR8 *>(PoolAllocZero(size + 1)));
  if (!languages) return nullptr;
  status = hiiString->GetLanguages(hiiString, HiiHandle, languages.Get(), &size);
  if (EFI_ERROR(status)) return nullptr;
  return languages.Release();
}

CHAR8 *SelectBestLanguage(const CHAR8 *SupportedLanguages, ...) {
  if (SupportedLanguages == nullptr) return nullptr;
  VA_LIST candidates;
  VA_START(candidates, SupportedLanguages);
  CHAR8 *best = nullptr;
  for (const CHAR8 *candidate = VA_ARG(candidates, const CHAR8 *); candidate != nullptr;
       candidate = VA_ARG(candidates, const CHAR8 *)) {
    UINTN length = CodeLength(candidate);
    while (length > 0) {
      UINTN codeLength = 0;
      const CHAR8 *code = FindCode(SupportedLanguages, candidate, length, &codeLength);
      if (code != nullptr) {
        best = static_cast<CHAR8 *>(PoolAllocZero(codeLength + 1));
        if (best != nullptr) MemCopy(best, code, codeLength);
        VA_END(candidates);
        return best;
      }
      // Drop the last subtag.
      UINTN dash = length;
      while (dash > 0 && candidate[dash - 1] != '-') --dash;
      length = dash > 0 ? dash - 1 : 0;
    }
  }
  VA_END(candidates);
  return nullptr;
}
