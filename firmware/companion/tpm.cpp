#include "firmware/companion/tpm.h"

#include "platform/components/support/platform_state.h"
#include "uefi/platform/setup_info_ready_protocol.h"
#include "uefi/protocol/simple_text.h"

namespace {

constexpr CHAR16 kOptionsName[] = u"TpmOptions";
constexpr UINTN kClearByte = 2;  // "Clear TPM": 1 is "On next boot"

UINT32 BigEndian32(const UINT8 *p) {
  return (static_cast<UINT32>(p[0]) << 24) | (static_cast<UINT32>(p[1]) << 16) | (static_cast<UINT32>(p[2]) << 8) | p[3];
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

EFI_SYSTEM_TABLE *gTpmSystemTable = nullptr;

VOID EFIAPI OnSetupInfoReady(EFI_EVENT, VOID *) {
  EFI_RUNTIME_SERVICES *rt = gTpmSystemTable->RuntimeServices;
  UINT8 flags[9] = {};
  UINTN size = sizeof flags;
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable(u"SecurtiyMemFlags", &platform::kSetupVariableGuid, &attributes, &size, flags)) ||
      size != sizeof flags) {
    return;  // the driver has not written its flags
  }
  const UINT8 present = LocateTcg2(gTpmSystemTable->BootServices) != nullptr ? 1 : 0;
  if (flags[0] == present) return;
  flags[0] = present;
  rt->SetVariable(u"SecurtiyMemFlags", &platform::kSetupVariableGuid, attributes, size, flags);
}

VOID Report(EFI_SYSTEM_TABLE *st, const CHAR16 *text) {
  if (st->ConOut != nullptr) st->ConOut->OutputString(st->ConOut, text);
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

VOID ClearTpmIfRequested(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
  UINT8 options[16] = {};
  UINTN size = sizeof options;
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable(kOptionsName, &platform::kSetupVariableGuid, &attributes, &size, options)) ||
      size <= kClearByte || options[kClearByte] != 1) {
    return;
  }
  EFI_TCG2_PROTOCOL *tcg2 = LocateTcg2(SystemTable->BootServices);
  if (tcg2 == nullptr) {
    Report(SystemTable, u"Clear TPM: no TPM found.\r\n");
  } else {
    // TPM2_Clear, authorized by TPM_RH_LOCKOUT with an empty password session.
    UINT8 command[] = {0x80, 0x02, 0x00, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x01, 0x26, 0x40, 0x00, 0x00, 0x0a,
                       0x00, 0x00, 0x00, 0x09, 0x40, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01, 0x00, 0x00};
    UINT8 response[32] = {};
    const UINT32 code = Submit(tcg2, command, sizeof command, response, sizeof response);
    if (code == 0) {
      Report(SystemTable, u"TPM cleared.\r\n");
    } else {
      CHAR16 text[] = u"TPM could not be cleared (response 0x00000000).\r\n";
      for (int i = 0; i < 8; ++i) text[37 + i] = u"0123456789ABCDEF"[(code >> (28 - 4 * i)) & 0xF];
      Report(SystemTable, text);
    }
  }
  // Done or not possible: the request is taken back, as the form shows.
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
