#include "driver/arch/cpu.h"
#include "driver/base/bounded_string.h"
#include "driver/base/format.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/info/info_lines.h"
#include "driver/info/smbios_fill.h"

namespace {

// Processor Information (type 4).
constexpr UINTN kProcessorId = 0x08;
constexpr UINTN kProcessorVersion = 0x10;
constexpr UINTN kCurrentSpeed = 0x16;

VOID FillStepping(InfoStringServiceProtocol *service, UINTN index, const SmbiosRecordView &record) {
  if (!record.Has(kProcessorId, 4)) return;
  CHAR16 text[3];
  ValueToWideString(text, HexDigits, record.Dword(kProcessorId) & 0xF, 2);
  service->SetInfoString(info_id::kProcessorStepping + index, text);
}

// At most four digits (the leading ones of a longer value), then " MHz".
VOID FillSpeed(InfoStringServiceProtocol *service, UINTN index, const SmbiosRecordView &record) {
  if (!record.Has(kCurrentSpeed, 2)) return;
  CHAR16 text[9];
  ValueToWideString(text, 0, record.Word(kCurrentSpeed), 4);
  if (EFI_ERROR(StrAppendBounded(text, sizeof(text) / sizeof(CHAR16), u" MHz"))) return;
  service->SetInfoString(info_id::kProcessorSpeed + index, text);
}

// The revision of the microcode the running processor uses. With the
// PlatformSupport byte of the ME line set, the register is cleared and
// reloaded by CPUID leaf 1 and its upper half is the revision; otherwise the
// whole register is shown.
VOID FillMicrocode(InfoStringServiceProtocol *service, UINTN index) {
  UINT8 platformSupport[setup_variable_size::kPlatformSupport];
  UINTN size = sizeof(platformSupport);
  if (EFI_ERROR(gServices.RuntimeServices->GetVariable(u"PlatformSupport", &SetupVariableGuid, nullptr, &size,
                                                       platformSupport))) {
    return;
  }
  CHAR16 text[17];
  if (size > platform_support::kMeFirmware && platformSupport[platform_support::kMeFirmware] != 0) {
    WriteMsr(kMsrBiosSignId, 0);
    CpuId(1, nullptr, nullptr, nullptr, nullptr);
    ValueToWideString(text, HexDigits, static_cast<INT64>(ReadMsr(kMsrBiosSignId) >> 32), 8);
  } else {
    ValueToWideString(text, HexDigits, static_cast<INT64>(ReadMsr(kMsrBiosSignId)), 16);
  }
  service->SetInfoString(info_id::kMicrocodeRevision + index, text);
}

}  // namespace

VOID FillProcessorLines(SmbiosFill *Fill, const SmbiosRecordView &Record) {
  if (Fill->ProcessorCount >= kProcessorsShown) return;
  UINTN index = Fill->ProcessorCount++;
  Fill->Processors[index] = Record;
  Fill->CpuFlags[index] = 1;
  InfoStringServiceProtocol *service = Fill->Service;
  SetLineAndFree(service, info_id::kProcessorVersion + index, SmbiosStringField(Record, kProcessorVersion));
  FillStepping(service, index, Record);
  FillSpeed(service, index, Record);
  FillMicrocode(service, index);
}
