#include "driver/info/factory_lines.h"

#include "driver/base/format.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/info/info_lines.h"
#include "driver/info/spread_lines.h"

namespace {

constexpr UINTN kBornOnDateBytes = 8;       // YYYYMMDD
constexpr UINTN kBornOnDateLength = 10;     // MM/DD/YYYY
constexpr UINTN kInstallDateBytesRead = 4;  // Year (word), Month, Day of an EFI_TIME
constexpr UINTN kInstallDateTextBytes = 22;

// The UCS-2 text that starts Data (Size bytes): the characters before the
// first NUL or the end of the data, at most MaxLength of them, in a new
// terminated pool buffer of MaxLength + 1 characters. Null when the pool is
// exhausted.
CHAR16 *BoundedTextCopy(const VOID *data, UINTN size, UINTN maxLength) {
  CHAR16 *copy = static_cast<CHAR16 *>(PoolAllocZero((maxLength + 1) * sizeof(CHAR16)));
  if (copy == nullptr) return nullptr;
  const UINT8 *bytes = static_cast<const UINT8 *>(data);
  for (UINTN i = 0; i < maxLength && 2 * i + 1 < size; ++i) {
    CHAR16 c = static_cast<CHAR16>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c == 0) break;
    copy[i] = c;
  }
  return copy;
}

}  // namespace

// The stored text is taken up to its terminator, the end of the variable or
// 249 characters, whichever comes first: a text without a terminator is
// shown as far as it fits the five lines and nothing beyond the variable is
// read.
VOID FillFeatureByte(InfoStringServiceProtocol *Service) {
  VOID *data = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(ReadVariableAlloc(u"FactoryConfig", &FactoryVariableGuid, &data, &size))) return;
  PoolBuffer<VOID> variable(data);
  PoolBuffer<CHAR16> text(BoundedTextCopy(data, size, kFeatureByteLength));
  if (!text) return;
  if (EFI_ERROR(Service->SetInfoString(info_id::kFeatureByte, text.Get()))) return;
  static constexpr UINTN kIds[kSpreadLineCount] = {info_id::kFeatureByte, info_id::kFeatureByte + 1,
                                                   info_id::kFeatureByte + 2, info_id::kFeatureByte + 3,
                                                   info_id::kFeatureByte + 4};
  SpreadOverLines(text.Get(), kIds);
}

VOID FillBuildId(InfoStringServiceProtocol *Service) {
  VOID *data = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(ReadVariableAlloc(u"BuildId", &FactoryVariableGuid, &data, &size))) return;
  PoolBuffer<VOID> variable(data);
  SetLineAndFree(Service, info_id::kBuildId, BoundedTextCopy(data, size, size / sizeof(CHAR16)));
}

// BornOnDate holds ASCII digits YYYYMMDD; the line reads MM/DD/YYYY, and
// "00/00/0000" when the variable is absent or holds fewer than 8 bytes.
VOID FillBornOnDate(InfoStringServiceProtocol *Service) {
  PoolBuffer<CHAR16> result(static_cast<CHAR16 *>(PoolAllocZero((kBornOnDateLength + 1) * sizeof(CHAR16))));
  if (!result) return;
  VOID *data = nullptr;
  UINTN size = 0;
  EFI_STATUS status = ReadVariableAlloc(u"BornOnDate", &TheftRecoveryVariableGuid, &data, &size);
  PoolBuffer<VOID> variable(data);
  if (EFI_ERROR(status) || data == nullptr || size < kBornOnDateBytes) {
    FormatWide(result.Get(), (kBornOnDateLength + 1) * sizeof(CHAR16), u"00/00/0000");
  } else {
    const CHAR8 *digits = static_cast<const CHAR8 *>(data);
    CHAR8 year[5] = {};
    CHAR8 month[3] = {};
    CHAR8 day[3] = {};
    MemCopy(year, digits, 4);
    MemCopy(month, digits + 4, 2);
    MemCopy(day, digits + 6, 2);
    PoolBuffer<CHAR8> ascii(static_cast<CHAR8 *>(PoolAllocZero(kBornOnDateLength + 1)));
    if (ascii) {
      FormatNarrow(ascii.Get(), kBornOnDateLength + 1, "%a/%a/%a", month, day, year);
      for (UINTN i = 0; i < kBornOnDateLength && ascii.Get()[i] != 0; ++i) {
        result.Get()[i] = static_cast<UINT8>(ascii.Get()[i]);
      }
    }
  }
  Service->SetInfoString(info_id::kBornOnDate, result.Get());
}

// A BiosInstallDate too short to hold the date is left alone (not
// replaced) and the line keeps its text.
VOID FillBiosInstallDate(InfoStringServiceProtocol *Service) {
  PoolBuffer<UINT8> data;
  UINTN size = 0;
  if (EFI_ERROR(ReadVariableAlloc(u"BiosInstallDate", &SetupVariableGuid, &data, &size))) {
    data.Reset(static_cast<UINT8 *>(PoolAllocZero(sizeof(EFI_TIME))));
    if (!data) return;
    size = sizeof(EFI_TIME);
    if (EFI_ERROR(gServices.RuntimeServices->GetTime(reinterpret_cast<EFI_TIME *>(data.Get()), nullptr)) ||
        EFI_ERROR(gServices.RuntimeServices->SetVariable(
            u"BiosInstallDate", &SetupVariableGuid,
            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(EFI_TIME),
            data.Get()))) {
      return;
    }
  }
  if (size < kInstallDateBytesRead) return;
  const UINT8 *bytes = data.Get();
  UINT16 year = static_cast<UINT16>(bytes[0] | (bytes[1] << 8));
  CHAR16 text[kInstallDateTextBytes / sizeof(CHAR16)];
  if (FormatWide(text, sizeof(text), u"%02d/%02d/%04d", UINT64{bytes[2]}, UINT64{bytes[3]}, UINT64{year}) > 0) {
    Service->SetInfoString(info_id::kBiosInstallDate, text);
  }
}
