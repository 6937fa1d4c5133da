#include "firmware/companion/tpm.h"

#include "firmware/companion/tpm_ppi.h"
#include "platform/components/support/platform_state.h"
#include "uefi/platform/setup_info_ready_protocol.h"
#include "uefi/protocol/simple_text.h"

namespace {

constexpr CHAR16 kOptionsName[] = u"TpmOptions";
// Platform variable: a clear left to the firmware at the last start.
constexpr CHAR16 kHandedOverName[] = u"TpmClearHandedOver";
constexpr UINTN kDeviceByte = 0;  // "TPM Device": 1 is "Available"
constexpr UINTN kStateByte = 1;   // "TPM State": 1 is enabled
constexpr UINTN kClearByte = 2;   // "Clear TPM": 1 is "On next boot"
// SecurtiyMemFlags: 0 grays "TPM State" and "Clear TPM".
constexpr UINTN kClearableByte = 0;
// PlatformSupport: 0 hides the TPM page; 0 grays "TPM Device" and
// "TPM State" once they are set.
constexpr UINTN kTpmPageByte = 24;
constexpr UINTN kTpmChangeableByte = 25;
// TPMA_STARTUP_CLEAR: the storage and endorsement hierarchies (shEnable,
// ehEnable), what an operating system uses of the TPM: both on is the TPM
// "enabled" as "TPM State" shows it.
constexpr UINT32 kHierarchiesEnabled = 0x6;

UINT32 BigEndian32(const UINT8 *p) {
  return (static_cast<UINT32>(p[0]) << 24) | (static_cast<UINT32>(p[1]) << 16) | (static_cast<UINT32>(p[2]) << 8) |
         p[3];
}

EFI_TCG2_PROTOCOL *LocateTcg2(EFI_BOOT_SERVICES *bs) {
  VOID *interface = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, &interface))) return nullptr;
  auto *tcg2 = static_cast<EFI_TCG2_PROTOCOL *>(interface);
  EFI_TCG2_BOOT_SERVICE_CAPABILITY capability{};
  capability.Size = sizeof capability;
  if (EFI_ERROR(tcg2->GetCapability(tcg2, &capability)) || !capability.TPMPresentFlag) return nullptr;
  return tcg2;
}

// The response code of a command, or 0xFFFFFFFF when it was not sent.
UINT32 Submit(EFI_TCG2_PROTOCOL *tcg2, UINT8 *command, UINT32 size, UINT8 *response, UINT32 responseSize) {
  if (EFI_ERROR(tcg2->SubmitCommand(tcg2, size, command, responseSize, response))) return 0xFFFFFFFF;
  return BigEndian32(response + 6);
}

// Sets Data[Offset] of a Setup variable to Value under its own attributes,
// writing only when it differs; false when the variable is not there.
bool PutSetupByte(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINTN offset, UINT8 value) {
  UINT8 data[64] = {};
  UINTN size = sizeof data;
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable(name, &platform::kSetupVariableGuid, &attributes, &size, data)) || size <= offset) {
    return false;
  }
  if (data[offset] == value) return true;
  data[offset] = value;
  return !EFI_ERROR(rt->SetVariable(name, &platform::kSetupVariableGuid, attributes, size, data));
}

EFI_SYSTEM_TABLE *gTpmSystemTable = nullptr;

// The forms follow the firmware's TPM: without one the TPM page is hidden;
// with one, "TPM Device" and "TPM State" show what the TPM is and stay
// grayed (the firmware offers Setup no way to hide or disable it), and
// "Clear TPM" is open.
VOID EFIAPI OnSetupInfoReady(EFI_EVENT, VOID *) {
  EFI_RUNTIME_SERVICES *rt = gTpmSystemTable->RuntimeServices;
  EFI_TCG2_PROTOCOL *tcg2 = LocateTcg2(gTpmSystemTable->BootServices);
  const UINT8 present = tcg2 != nullptr ? 1 : 0;
  UINT32 startup = 0;
  const UINT8 enabled =
      present != 0 && ReadTpmStartupAttributes(tcg2, &startup) && (startup & kHierarchiesEnabled) == kHierarchiesEnabled
          ? 1
          : 0;
  // The driver writes its flags before this notification; without them
  // there is nothing to adjust.
  if (!PutSetupByte(rt, u"SecurtiyMemFlags", kClearableByte, present)) return;
  PutSetupByte(rt, u"PlatformSupport", kTpmPageByte, present);
  PutSetupByte(rt, u"PlatformSupport", kTpmChangeableByte, 0);
  PutSetupByte(rt, kOptionsName, kDeviceByte, present);
  PutSetupByte(rt, kOptionsName, kStateByte, enabled);
}

VOID Report(EFI_SYSTEM_TABLE *st, const CHAR16 *text) {
  if (st->ConOut != nullptr) st->ConOut->OutputString(st->ConOut, text);
}

VOID ReportResponse(EFI_SYSTEM_TABLE *st, UINT32 code) {
  CHAR16 text[] = u"TPM could not be cleared (response 0x00000000).\r\n";
  for (int i = 0; i < 8; ++i) text[37 + i] = u"0123456789ABCDEF"[(code >> (28 - 4 * i)) & 0xF];
  Report(st, text);
}

// A TPM without the firmware's physical-presence interface is cleared
// here: TPM2_Clear under the lockout hierarchy with an empty password (as a
// TPM out of the box has it).
VOID ClearDirectly(EFI_SYSTEM_TABLE *st) {
  EFI_TCG2_PROTOCOL *tcg2 = LocateTcg2(st->BootServices);
  if (tcg2 == nullptr) {
    Report(st, u"Clear TPM: no TPM found.\r\n");
    return;
  }
  UINT8 command[] = {0x80, 0x02, 0x00, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x01, 0x26, 0x40, 0x00, 0x00, 0x0a,
                     0x00, 0x00, 0x00, 0x09, 0x40, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01, 0x00, 0x00};
  UINT8 response[32] = {};
  const UINT32 code = Submit(tcg2, command, sizeof command, response, sizeof response);
  if (code == 0) {
    Report(st, u"TPM cleared.\r\n");
  } else {
    ReportResponse(st, code);
  }
}

}  // namespace

bool ReadTpmResetCount(EFI_TCG2_PROTOCOL *Tcg2, UINT32 *Count) {
  // TPM2_ReadClock: no sessions; the reset count follows the time and the clock.
  UINT8 command[] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x01, 0x81};
  UINT8 response[64] = {};
  if (Tcg2 == nullptr || Submit(Tcg2, command, sizeof command, response, sizeof response) != 0) return false;
  *Count = BigEndian32(response + 10 + 8 + 8);
  return true;
}

bool ReadTpmStartupAttributes(EFI_TCG2_PROTOCOL *Tcg2, UINT32 *Attributes) {
  // TPM2_GetCapability of the property TPM_PT_STARTUP_CLEAR.
  UINT8 command[] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x01, 0x7a, 0x00,
                     0x00, 0x00, 0x06, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x01};
  UINT8 response[64] = {};
  if (Tcg2 == nullptr || Submit(Tcg2, command, sizeof command, response, sizeof response) != 0) return false;
  // moreData, capability, count, then the tagged property and its value.
  if (BigEndian32(response + 15) < 1 || BigEndian32(response + 19) != 0x201) return false;
  *Attributes = BigEndian32(response + 23);
  return true;
}

VOID ClearTpmIfRequested(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
  UINT8 options[16] = {};
  UINTN size = sizeof options;
  UINT32 attributes = 0;
  const bool requested =
      !EFI_ERROR(rt->GetVariable(kOptionsName, &platform::kSetupVariableGuid, &attributes, &size, options)) &&
      size > kClearByte && options[kClearByte] == 1;
  TpmPpi ppi{};
  const bool viaFirmware = FindTpmPpi(&ppi) && TpmPpiOffers(ppi, kTpmPpiClear);
  EFI_GUID guid = platform::kPlatformStateGuid;
  UINT8 handedOver = 0;
  UINTN markSize = sizeof handedOver;
  if (!EFI_ERROR(rt->GetVariable(kHandedOverName, &guid, nullptr, &markSize, &handedOver))) {
    // The last start left the clear to the firmware; this start says what
    // became of it, once.
    rt->SetVariable(kHandedOverName, &guid, platform::kPlatformStateAttributes, 0, nullptr);
    UINT32 operation = 0;
    UINT32 response = 0;
    if (!FindTpmPpi(&ppi) || !TpmPpiLastResult(ppi, &operation, &response) || operation != kTpmPpiClear) {
      // QEMU ended in between (a power-off): its region was lost.
      Report(SystemTable, u"TPM not cleared: the request did not reach the firmware.\r\n");
    } else if (response == 0) {
      Report(SystemTable, u"TPM cleared.\r\n");
    } else if (response == kTpmPpiUserAbort) {
      Report(SystemTable, u"TPM not cleared: the request was rejected at the confirmation.\r\n");
    } else {
      ReportResponse(SystemTable, response);
    }
  } else if (!requested) {
    return;
  } else if (viaFirmware) {
    // The firmware clears the TPM at the restart, after the user confirms
    // it on the console; the mark lets the next start report the outcome.
    handedOver = 1;
    if (EFI_ERROR(rt->SetVariable(kHandedOverName, &guid, platform::kPlatformStateAttributes, sizeof handedOver,
                                  &handedOver))) {
      Report(SystemTable, u"TPM not cleared: the request could not be recorded.\r\n");
    } else {
      TpmPpiRequest(ppi, kTpmPpiClear);
      Report(SystemTable, u"Clear TPM: restarting; confirm the request when the firmware asks.\r\n");
      rt->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    }
  } else {
    ClearDirectly(SystemTable);
  }
  // Done or not possible: the request is taken back, as the form shows.
  if (!requested) return;
  options[kClearByte] = 0;
  rt->SetVariable(kOptionsName, &platform::kSetupVariableGuid, attributes, size, options);
}

EFI_STATUS ReportTpmPresenceToSetup(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  gTpmSystemTable = SystemTable;
  EFI_EVENT event = nullptr;
  VOID *registration = nullptr;
  EFI_STATUS status = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnSetupInfoReady, nullptr, &event);
  if (EFI_ERROR(status)) return status;
  status = bs->RegisterProtocolNotify(&kSetupInfoReadyProtocolGuid, event, &registration);
  if (EFI_ERROR(status)) bs->CloseEvent(event);
  return status;
}
