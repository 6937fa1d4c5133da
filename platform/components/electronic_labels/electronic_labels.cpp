// The handlers carry no context: they reach the services through the one
// pointer InstallElectronicLabels sets (each install, each boot on the host,
// replaces it).
#include "platform/components/electronic_labels/electronic_labels.h"

#include "content/question_ids.h"
#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "platform/components/support/setup_ready_notify.h"

namespace platform {
namespace {

// The entries' questions follow each other in the forms, in device order.
constexpr EFI_QUESTION_ID kFirstLabelQuestion = question_id::kWwanElectronicLabel;
static_assert(question_id::kElectronicLabel == kFirstLabelQuestion + kElectronicLabelCount - 1);

const CHAR16 *const kLabelVariables[kElectronicLabelCount] = {
    u"ElectronicLabelWWAN",      u"ElectronicLabelWLAN",   u"ElectronicLabelModem",
    u"ElectronicLabelBluetooth", u"ElectronicLabelNFC",    u"ElectronicLabelNIC",
    u"ElectronicLabelWiGig",     u"ElectronicLabelSystem", u"ElectronicLabelOther"};

const CHAR16 *const kTitles[kElectronicLabelCount] = {
    u"WWAN Electronic Label",      u"WLAN Electronic Label",   u"Modem Electronic Label",
    u"Bluetooth Electronic Label", u"NFC Electronic Label",    u"NIC Electronic Label",
    u"WiGig Electronic Label",     u"System Electronic Label", u"Electronic Label"};

constexpr CHAR16 kPresenceVariable[] = u"ElectronicLabel";
constexpr UINTN kPresenceSize = 1 + kElectronicLabelCount;
// Labels are read up to this size; a longer one is cut.
constexpr UINTN kMaxLabelBytes = 4096;

struct Labels {
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
};

Labels *gLabels = nullptr;

BOOLEAN LabelExists(EFI_RUNTIME_SERVICES *rt, UINTN device) {
  UINTN size = 0;
  UINT8 probe = 0;
  EFI_STATUS status = rt->GetVariable(kLabelVariables[device], &kPlatformStateGuid, nullptr, &size, &probe);
  return (status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS) && size >= sizeof(CHAR16) ? TRUE : FALSE;
}

// The forms show the entries of the labels that exist.
VOID EFIAPI UpdatePresence(EFI_EVENT, VOID *Context) {
  auto *labels = static_cast<Labels *>(Context);
  EFI_RUNTIME_SERVICES *rt = labels->SystemTable->RuntimeServices;
  UINT8 bytes[kPresenceSize];
  UINTN size = sizeof(bytes);
  UINT32 attributes = 0;
  EFI_GUID setup = kSetupVariableGuid;
  if (rt->GetVariable(kPresenceVariable, &setup, &attributes, &size, bytes) != EFI_SUCCESS || size != kPresenceSize) {
    return;  // not this machine's Setup
  }
  UINT8 wanted[kPresenceSize] = {};
  for (UINTN d = 0; d < kElectronicLabelCount; ++d) {
    wanted[1 + d] = LabelExists(rt, d);
    if (wanted[1 + d]) wanted[0] = 1;
  }
  BOOLEAN same = TRUE;
  for (UINTN i = 0; i < kPresenceSize; ++i) same = same && bytes[i] == wanted[i];
  if (!same) rt->SetVariable(kPresenceVariable, &setup, attributes, kPresenceSize, wanted);
}

VOID ShowLabel(UINTN device) {
  EFI_SYSTEM_TABLE *st = gLabels->SystemTable;
  EFI_BOOT_SERVICES *bs = st->BootServices;
  const CHAR16 *title = kTitles[device];
  EFI_GUID guid = kPlatformStateGuid;
  // Read whole (GetVariable returns nothing into a smaller buffer), then cut.
  UINTN size = 0;
  UINT8 probe = 0;
  EFI_STATUS status = st->RuntimeServices->GetVariable(kLabelVariables[device], &guid, nullptr, &size, &probe);
  UINT8 *data = nullptr;
  if (status == EFI_BUFFER_TOO_SMALL) {
    data = static_cast<UINT8 *>(AllocateZeroed(bs, size));
    if (data == nullptr) return;
    status = st->RuntimeServices->GetVariable(kLabelVariables[device], &guid, nullptr, &size, data);
  }
  if (size > kMaxLabelBytes) size = kMaxLabelBytes;
  if (EFI_ERROR(status) || data == nullptr || size < sizeof(CHAR16)) {
    FreeIfSet(bs, data);
    const CHAR16 *lines[] = {u"No electronic label is recorded for this device.", nullptr};
    ShowMessage(bs, title, lines);
    return;
  }
  // Lines as the label has them; each cut to what a line of the box holds.
  LineText text[kPopupMaxLines];
  const CHAR16 *lines[kPopupMaxLines + 1] = {};
  UINTN count = 0;
  for (UINTN i = 0; i + 1 < size && count < kPopupMaxLines; i += 2) {
    CHAR16 c = static_cast<CHAR16>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    if (c == u'\n') {
      ++count;
      continue;
    }
    CHAR16 one[2] = {c, 0};
    text[count].Add(one);
  }
  UINTN shown = count < kPopupMaxLines ? count + 1 : kPopupMaxLines;
  for (UINTN i = 0; i < shown; ++i) lines[i] = text[i].Text;
  bs->FreePool(data);
  ShowMessage(bs, title, lines);
}

}  // namespace

EFI_STATUS EFIAPI ElectronicLabelHandler(HandlerArgs *Args) {
  if (Args == nullptr || gLabels == nullptr || Args->QuestionId < kFirstLabelQuestion ||
      Args->QuestionId >= kFirstLabelQuestion + kElectronicLabelCount) {
    return EFI_INVALID_PARAMETER;
  }
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
  ShowLabel(Args->QuestionId - kFirstLabelQuestion);
  return EFI_SUCCESS;
}

EFI_STATUS InstallElectronicLabels(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *labels = static_cast<Labels *>(AllocateZeroed(bs, sizeof(Labels)));
  if (labels == nullptr) return EFI_OUT_OF_RESOURCES;
  labels->SystemTable = SystemTable;
  status = NotifyOnSetupInfoReady(bs, UpdatePresence, labels, &labels->ReadyEvent, &labels->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(labels);
    return status;
  }
  const QuestionHandlerSet handlers[] = {
      QuestionRange(kFirstLabelQuestion, kElectronicLabelCount, ElectronicLabelHandler)};
  status = RegisterQuestionHandlers(registry, handlers);
  if (EFI_ERROR(status)) {
    bs->CloseEvent(labels->ReadyEvent);
    bs->FreePool(labels);
    return status;
  }
  gLabels = labels;
  return EFI_SUCCESS;
}

}  // namespace platform
