#include "driver/machine_data/text_entry_dialog.h"

#include "content/string_ids.h"
#include "driver/base/bounded_string.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/hii/hii_string.h"
#include "driver/hii/popup.h"

namespace {

constexpr UINTN kLineWidth = 90;      // longest "Current Setting:" line shown whole
constexpr UINTN kPieceChars = 95;     // one continuation line: indent, piece, NUL
constexpr UINTN kIndent = 4;          // blanks before each continuation line
constexpr UINTN kFixedLines = 5;      // title, empty, current setting, empty, last
constexpr UINTN kLineRoomChars = 20;  // room beyond the value in the current-setting line

// Everything one dialog builds, freed when it goes out of scope.
struct EntryParts {
  CHAR16 *Empty = nullptr;
  CHAR16 *Prefix = nullptr;
  CHAR16 *Hint = nullptr;
  CHAR16 *Current = nullptr;  // "Current Setting: <value>" or the prefix alone
  CHAR16 *Pieces = nullptr;   // PieceCount continuation lines of kPieceChars each
  DialogLine *Records = nullptr;
  DialogLine **Lines = nullptr;
  CHAR16 *Typed = nullptr;

  EntryParts() = default;
  EntryParts(const EntryParts &) = delete;
  EntryParts &operator=(const EntryParts &) = delete;
  ~EntryParts() {
    PoolFreeAndClear(&Empty);
    PoolFreeAndClear(&Prefix);
    PoolFreeAndClear(&Hint);
    PoolFreeAndClear(&Current);
    PoolFreeAndClear(&Pieces);
    PoolFreeAndClear(&Records);
    PoolFreeAndClear(&Lines);
    PoolFreeAndClear(&Typed);
  }
};

// Characters of the field before its terminator, never more than MaxLen.
UINTN FieldLength(const CHAR16 *field, UINTN maxLen) {
  UINTN n = 0;
  while (n < maxLen && field[n] != 0) ++n;
  return n;
}

BOOLEAN BlanksOnly(const CHAR16 *text, UINTN length) {
  for (UINTN i = 0; i < length; ++i) {
    if (text[i] != u' ') return FALSE;
  }
  return TRUE;
}

VOID SetLine(DialogLine *record, UINT8 kind, CHAR16 *text) {
  record->Kind = kind;
  record->Reserved = 0;
  record->Text = text;
}

}  // namespace

EFI_STATUS TextEntryDialog(CHAR16 *Buffer, UINT16 MaxLen, const CHAR16 *Title, BOOLEAN AllowClear) {
  if (Title == nullptr) return EFI_BAD_BUFFER_SIZE;
  if (Buffer == nullptr || MaxLen == 0) return EFI_INVALID_PARAMETER;
  SetupDialogProtocol *dialog = nullptr;
  EFI_STATUS status = GetSetupDialog(&dialog);
  if (EFI_ERROR(status)) return status;

  EntryParts parts;
  parts.Empty = GetDisplayString(gServices.SharedStringsHandle, kStrEmpty);
  parts.Prefix = GetDisplayString(gServices.SharedStringsHandle, kStrCurrentSetting);
  if (AllowClear) parts.Hint = GetDisplayString(gServices.SharedStringsHandle, kStrClearSettingHint);
  if (parts.Empty == nullptr || parts.Prefix == nullptr || (AllowClear && parts.Hint == nullptr)) return EFI_NOT_FOUND;

  // The current value: a field without a terminator shows MaxLen - 1
  // characters; an empty or all-blank one shows nothing.
  UINTN valueLength = FieldLength(Buffer, MaxLen);
  if (valueLength >= MaxLen) valueLength = MaxLen - 1u;
  if (BlanksOnly(Buffer, valueLength)) valueLength = 0;

  // "Current Setting:", one blank, the value. The room covers a prefix of any
  // length, as translations have them.
  UINTN prefixLength = StrLength(parts.Prefix);
  UINTN currentChars = prefixLength + 1 + MaxLen + kLineRoomChars;
  status = PoolAllocZeroInto(&parts.Current, currentChars * sizeof(CHAR16));
  if (EFI_ERROR(status)) return status;
  StrCopyBounded(parts.Current, currentChars, parts.Prefix);
  StrAppendBounded(parts.Current, currentChars, u" ");
  MemCopy(parts.Current + prefixLength + 1, Buffer, valueLength * sizeof(CHAR16));

  // A line longer than kLineWidth keeps only the prefix; the value follows in
  // near-equal pieces of at most kLineWidth characters, each indented.
  UINTN pieceCount = 0;
  if (prefixLength + 1 + valueLength > kLineWidth) {
    pieceCount = (valueLength + kLineWidth - 1) / kLineWidth;
    status = PoolAllocZeroInto(&parts.Pieces, pieceCount * kPieceChars * sizeof(CHAR16));
    if (EFI_ERROR(status)) return status;
    const CHAR16 *value = parts.Current + prefixLength + 1;
    UINTN start = 0;
    for (UINTN j = 0; j < pieceCount; ++j) {
      UINTN size = valueLength / pieceCount + (j < valueLength % pieceCount ? 1 : 0);
      CHAR16 *piece = parts.Pieces + j * kPieceChars;
      for (UINTN i = 0; i < kIndent; ++i) piece[i] = u' ';
      MemCopy(piece + kIndent, value + start, size * sizeof(CHAR16));
      start += size;
    }
    parts.Current[prefixLength + 1] = 0;
  }

  UINTN lineCount = kFixedLines + pieceCount;
  status = PoolAllocZeroInto(&parts.Records, lineCount * sizeof(DialogLine));
  if (!EFI_ERROR(status)) status = PoolAllocZeroInto(&parts.Lines, (lineCount + 1) * sizeof(DialogLine *));
  if (EFI_ERROR(status)) return status;
  UINTN line = 0;
  SetLine(&parts.Records[line++], kDialogLineNormal, const_cast<CHAR16 *>(Title));
  SetLine(&parts.Records[line++], kDialogLineNormal, parts.Empty);
  SetLine(&parts.Records[line++], kDialogLineNormal, parts.Current);
  for (UINTN j = 0; j < pieceCount; ++j) {
    SetLine(&parts.Records[line++], kDialogLineNormal, parts.Pieces + j * kPieceChars);
  }
  SetLine(&parts.Records[line++], kDialogLineNormal, parts.Empty);
  if (AllowClear) {
    SetLine(&parts.Records[line++], kDialogLineHint, parts.Hint);
  } else {
    SetLine(&parts.Records[line++], kDialogLineNormal, parts.Empty);
  }
  for (UINTN i = 0; i < lineCount; ++i) parts.Lines[i] = &parts.Records[i];

  UINT16 count = 0;
  status = dialog->ReadTextInput(parts.Empty, 0, parts.Lines, nullptr, static_cast<UINT16>(MaxLen - 1u), &count,
                                 &parts.Typed);
  if (status == EFI_SUCCESS && count != 0 && parts.Typed != nullptr) {
    MemZero(Buffer, MaxLen * sizeof(CHAR16));
    if (count != 1 || parts.Typed[0] != u' ') {
      // The typed text up to its count, its terminator or the field's room.
      UINTN copy = FieldLength(parts.Typed, count);
      if (copy > MaxLen - 1u) copy = MaxLen - 1u;
      MemCopy(Buffer, parts.Typed, copy * sizeof(CHAR16));
    }
  }
  return status;
}
