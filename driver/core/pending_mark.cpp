#include "driver/core/pending_mark.h"

#include "driver/base/bounded_string.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/browser_data.h"

namespace {

constexpr const CHAR16 *kMarkStore = u"SetupMiscMemFlags";
constexpr UINTN kMarkStoreSize = setup_variable_size::kSetupMiscMemFlags;
constexpr UINT8 kMarks = kPendingMarkFirst | kPendingMarkSecond;  // in byte 0

// The browser's copy over the stored bytes (bytes the browser does not hand
// out keep the stored ones). FALSE when the browser holds no copy.
BOOLEAN ReadBrowserCopy(UINT8 *bytes) {
  UINTN size = kMarkStoreSize;
  if (EFI_ERROR(gServices.RuntimeServices->GetVariable(kMarkStore, &SetupVariableGuid, nullptr, &size, bytes))) {
    for (UINTN i = 0; i < kMarkStoreSize; ++i) bytes[i] = 0;
  }
  return GetBrowserVarstore(&SetupVariableGuid, kMarkStore, kMarkStoreSize, bytes);
}

BOOLEAN WriteMark(UINT8 bit) {
  UINT8 bytes[kMarkStoreSize];
  if (!ReadBrowserCopy(bytes)) return FALSE;
  // The forms test the byte for 0 only: a 0 byte takes no mark, which would
  // make it nonzero.
  if (bit != 0 && (bytes[0] & ~kMarks) == 0) return FALSE;
  bytes[0] = static_cast<UINT8>((bytes[0] & ~kMarks) | bit);
  return SetBrowserVarstore(&SetupVariableGuid, kMarkStore, kMarkStoreSize, bytes);
}

}  // namespace

BOOLEAN SetPendingMark(UINT8 Bit) { return WriteMark(static_cast<UINT8>(Bit & kMarks)); }

VOID ClearPendingMark() { WriteMark(0); }

PendingMarkState BrowserPendingMark(UINT8 Bit) {
  UINT8 bytes[kMarkStoreSize];
  if (!ReadBrowserCopy(bytes) || bytes[0] == 0) return PendingMarkState::Unknown;
  return (bytes[0] & Bit) != 0 ? PendingMarkState::Held : PendingMarkState::Gone;
}

UINT8 TakePendingMark(const CHAR16 *Name, const EFI_GUID *Guid, UINT8 *Data, UINTN Size, BOOLEAN *Unmarkable) {
  *Unmarkable = FALSE;
  if (Size == 0 || !GuidEquals(*Guid, SetupVariableGuid) || !StrEqual(Name, kMarkStore)) return 0;
  UINT8 marks = static_cast<UINT8>(Data[0] & kMarks);
  Data[0] = static_cast<UINT8>(Data[0] & ~kMarks);
  *Unmarkable = Data[0] == 0 ? TRUE : FALSE;
  return marks;
}
