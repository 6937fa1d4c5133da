#include "driver/info/spread_lines.h"

#include "driver/base/bounded_string.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/hii_string.h"
#include "driver/info/info_string_map.h"

namespace {

struct MemFlags {
  UINT8 Bytes[setup_variable_size::kSetupMemFlags];
  UINT32 Attributes;
};

BOOLEAN ReadMemFlags(MemFlags *flags) {
  UINTN size = sizeof(flags->Bytes);
  flags->Attributes = 0;
  return !EFI_ERROR(gServices.RuntimeServices->GetVariable(u"SetupMemFlags", &SetupVariableGuid, &flags->Attributes,
                                                           &size, flags->Bytes));
}

VOID WriteMemFlags(MemFlags *flags) {
  gServices.RuntimeServices->SetVariable(u"SetupMemFlags", &SetupVariableGuid, flags->Attributes, sizeof(flags->Bytes),
                                         flags->Bytes);
}

// Sets the string of line Id to Text in every language, when the line is found.
VOID SetLineString(UINTN Id, const CHAR16 *Text) {
  EFI_HII_HANDLE handle = nullptr;
  EFI_STRING_ID stringId = 0;
  if (EFI_ERROR(LocateInfoString(static_cast<UINT32>(Id), &handle, &stringId))) return;
  SetStringAllLanguages(handle, stringId, Text);
}

}  // namespace

VOID SpreadOverTwoLines(CHAR16 *Text, UINTN First, UINTN Second) {
  MemFlags flags;
  if (Text == nullptr || !ReadMemFlags(&flags)) return;
  flags.Bytes[setup_mem_flags::kAssetTagTwoLines] = 0;
  UINTN length = StrLength(Text);
  if (length > kInfoLineWidth) {
    flags.Bytes[setup_mem_flags::kAssetTagTwoLines] = 1;
    // Rounds up, so the first line gets the odd character: 81 splits into 41 and 40.
    UINTN half = (length + 1) / 2;
    // The second half goes out first, because the terminator written next overwrites its first
    // character.
    SetLineString(Second, Text + half);
    Text[half] = 0;
    SetLineString(First, Text);
  }
  WriteMemFlags(&flags);
}

VOID SpreadOverLines(CHAR16 *Text, const UINTN Ids[kSpreadLineCount]) {
  MemFlags flags;
  if (Text == nullptr || Ids == nullptr || !ReadMemFlags(&flags)) return;
  UINTN length = StrLength(Text);
  if (length <= kInfoLineWidth) {
    flags.Bytes[setup_mem_flags::kFeatureByteLines] = 1;
  } else {
    UINTN lines = length / kInfoLineWidth + (length % kInfoLineWidth != 0 ? 1 : 0);
    // Callers bound the text to 249 characters; a longer one still uses
    // the five lines there are, never an id beyond them.
    if (lines > kSpreadLineCount) lines = kSpreadLineCount;
    flags.Bytes[setup_mem_flags::kFeatureByteLines] = static_cast<UINT8>(lines);
    UINTN sizes[kSpreadLineCount];
    // The remainder goes one character each to the leading lines: 103 characters on 3 lines give
    // 35, 34 and 34.
    for (UINTN j = 0; j < lines; ++j) sizes[j] = length / lines + (j < length % lines ? 1 : 0);
    // Works from the last line back, so each cut ends the line before it. With sizes 35, 34 and 34
    // the starts are 69, 35 and 0, and the final cut leaves Text empty.
    for (UINTN k = lines; k-- > 0;) {
      UINTN start = 0;
      for (UINTN j = 0; j < k; ++j) start += sizes[j];
      SetLineString(Ids[k], Text + start);
      Text[start] = 0;
    }
  }
  WriteMemFlags(&flags);
}
