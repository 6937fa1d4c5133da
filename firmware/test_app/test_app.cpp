// Firmware test application. Run from the UEFI shell after the Setup driver
// has been loaded; checks what the driver left in the firmware and prints one
// result line per check on ConOut, each starting with kPrefix, so that the
// QEMU harness can pick the results out of the serial console. The last line
// is "<prefix>END".
#include "firmware/companion/companion_profile.h"
#include "uefi/platform/companion_control_protocol.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

constexpr CHAR16 kPrefix[] = u"SETUPTEST: ";

// A GUID that names no formset of the driver.
constexpr EFI_GUID kNoFormsetGuid = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};

struct Reporter {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;

  void Text(const CHAR16 *text) const { Out->OutputString(Out, text); }

  void Hex(UINT64 value) const {
    CHAR16 digits[19] = u"0x";
    int length = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      UINT64 nibble = (value >> shift) & 0xF;
      if (nibble == 0 && !started && shift != 0) continue;
      started = true;
      digits[length++] = static_cast<CHAR16>(nibble < 10 ? u'0' + nibble : u'A' + nibble - 10);
    }
    digits[length] = 0;
    Text(digits);
  }

  void Line(const CHAR16 *check, const CHAR16 *result) const {
    Text(kPrefix);
    Text(check);
    Text(u" ");
    Text(result);
    Text(u"\r\n");
  }
};

// The driver's entry point installs FormsetHandleProtocol on a handle of its
// own; an unknown formset GUID gets a null HII handle.
void CheckFormsetHandleProtocol(const Reporter &report, EFI_BOOT_SERVICES *bs) {
  VOID *interface = nullptr;
  EFI_STATUS status = bs->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status) || interface == nullptr) {
    report.Line(u"FormsetHandleProtocol", u"NOT FOUND");
    return;
  }
  report.Line(u"FormsetHandleProtocol", u"FOUND");
  auto *protocol = static_cast<FormsetHandleProtocol *>(interface);
  EFI_HII_HANDLE handle = protocol->GetFormsetHiiHandle(&kNoFormsetGuid);
  report.Line(u"GetFormsetHiiHandle(unknown)", handle == nullptr ? u"NULL" : u"NOT NULL");
}

// The companion driver ran: its control protocol is installed and every
// variable of the built-in machine exists, non-volatile, with the profile's
// attributes and size (an earlier boot or the companion created it).
void CheckCompanion(const Reporter &report, EFI_SYSTEM_TABLE *st) {
  VOID *interface = nullptr;
  EFI_STATUS status = st->BootServices->LocateProtocol(&kCompanionControlProtocolGuid, nullptr, &interface);
  report.Line(u"CompanionControlProtocol", EFI_ERROR(status) || interface == nullptr ? u"NOT FOUND" : u"FOUND");

  UINTN bad = 0;
  for (UINTN i = 0; i < kCompanionVariableCount; ++i) {
    const CompanionVariable &v = kCompanionVariables[i];
    VOID *buffer = nullptr;
    UINTN size = v.Size + 1;
    if (EFI_ERROR(st->BootServices->AllocatePool(EfiBootServicesData, size, &buffer))) {
      report.Line(u"ProfileVariables", u"OUT OF RESOURCES");
      return;
    }
    UINT32 attributes = 0;
    status = st->RuntimeServices->GetVariable(v.Name, &v.Guid, &attributes, &size, buffer);
    st->BootServices->FreePool(buffer);
    if (!EFI_ERROR(status) && attributes == v.Attributes && size == v.Size) continue;
    ++bad;
    report.Text(kPrefix);
    report.Text(u"ProfileVariable ");
    report.Text(v.Name);
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u" attributes=");
    report.Hex(attributes);
    report.Text(u" size=");
    report.Hex(size);
    report.Text(u"\r\n");
  }
  report.Text(kPrefix);
  report.Text(u"ProfileVariables ");
  report.Text(bad == 0 ? u"OK " : u"BAD ");
  report.Hex(kCompanionVariableCount);
  report.Text(u"\r\n");
}

}  // namespace

extern "C" EFI_STATUS EFIAPI TestAppEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Reporter report{SystemTable->ConOut};
  CheckCompanion(report, SystemTable);
  CheckFormsetHandleProtocol(report, SystemTable->BootServices);
  report.Line(u"END", u"");
  return EFI_SUCCESS;
}
