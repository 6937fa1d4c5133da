#include "platform/components/dialog/setup_dialog.h"

#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"
#include "platform/components/support/recent_records.h"
#include "platform/components/support/ring_queue.h"
#include "platform/components/support/text.h"

namespace platform {

// Holds its own copy of the text, since a DialogAnswer's text is readable only during the call.
// HasText keeps a null text apart from an empty one.
struct QueuedAnswer {
  EFI_STATUS Status;
  UINTN Button;
  BOOLEAN HasText;
  CHAR16 Text[kAnswerTextMax + 1];
};

struct SetupDialogInstance {
  SetupDialogProtocol Protocol;  // first, so the interface pointer is the instance
  UINT64 Signature;
  EFI_BOOT_SERVICES *BootServices;
  DialogPresenter Presenter;
  VOID *PresenterContext;
  RecentRecords<ShownDialog, kShownHistory> Shown;
  RingQueue<QueuedAnswer, kAnswerQueueMax> Queue;
};

namespace {

constexpr UINT64 kSignature = 0x474C4444u;  // "DDLG"
// Bounds the walk over the caller's null-terminated pointer arrays when a terminator is far away.
constexpr UINTN kLinesScanned = 256;        // lines and buttons looked at per dialog

// Null until the first successful install; the protocol functions return EFI_NOT_READY until then.
SetupDialogInstance *gInstance = nullptr;

ShownDialog *BeginDialog(SetupDialogInstance *instance, UINT8 type, const CHAR16 *title, DialogLine **lines) {
  ShownDialog *shown = RecentRecordsAdd(&instance->Shown);
  // The slot may have held an older dialog. Clearing it also leaves the fields that this type of
  // dialog does not use at zero.
  ZeroBytes(shown, sizeof(*shown));
  shown->Type = type;
  shown->Truncated = CopyTextCut(shown->Title, kShownTextMax, title);
  for (UINTN i = 0; i < kLinesScanned && lines[i] != nullptr; ++i) {
    // A 13th line only marks the record as truncated; the scan stops there because no later line
    // would be kept.
    if (i >= kShownLinesMax) {
      shown->Truncated = TRUE;
      break;
    }
    DialogLine *line = lines[i];
    shown->Lines[i].Kind = line->Kind;
    if (CopyTextCut(shown->Lines[i].Text, kShownTextMax, line->Text)) shown->Truncated = TRUE;
    shown->LineCount = i + 1;
  }
  return shown;
}

// The answer to the dialog just recorded: the presenter's, else the next
// queued one, else none (FALSE).
BOOLEAN NextAnswer(SetupDialogInstance *instance, const ShownDialog *shown, DialogAnswer *answer, const CHAR16 **text) {
  *text = nullptr;
  if (instance->Presenter != nullptr) {
    *answer = DialogAnswer{EFI_ABORTED, 0, nullptr};
    instance->Presenter(instance->PresenterContext, shown, answer);
    *text = answer->Text;
    return TRUE;
  }
  QueuedAnswer *queued = RingQueuePop(&instance->Queue);
  if (queued == nullptr) return FALSE;
  *answer = DialogAnswer{queued->Status, queued->Button, nullptr};
  if (queued->HasText) *text = queued->Text;
  return TRUE;
}

EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI ShowPopup(const CHAR16 *Title, UINT64 Reserved, DialogLine **Lines, PopupButton **Buttons,
                            UINT8 Modal, UINT8 DefaultButton, UINT16 TimeoutSeconds, UINT64 *Answer, UINT8 Option1,
                            UINT8 Option2) {
  SetupDialogInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  if (Lines == nullptr || Buttons == nullptr || Buttons[0] == nullptr || Answer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ShownDialog *shown = BeginDialog(instance, kShownPopup, Title, Lines);
  UINTN buttonCount = 0;
  while (buttonCount < kLinesScanned && Buttons[buttonCount] != nullptr) {
    if (buttonCount < kShownButtonsMax) {
      if (CopyTextCut(shown->Buttons[buttonCount].Text, kShownTextMax, Buttons[buttonCount]->Text)) {
        shown->Truncated = TRUE;
      }
      shown->Buttons[buttonCount].Value = Buttons[buttonCount]->Value;
      shown->ButtonCount = buttonCount + 1;
    } else {
      shown->Truncated = TRUE;
    }
    ++buttonCount;
  }
  shown->DefaultButton = DefaultButton;
  shown->Option1 = Option1;
  shown->Option2 = Option2;

  DialogAnswer answer{EFI_SUCCESS, DefaultButton, nullptr};
  const CHAR16 *text = nullptr;
  NextAnswer(instance, shown, &answer, &text);
  EFI_STATUS status = answer.Status;
  if (!EFI_ERROR(status)) {
    if (answer.Button < buttonCount) {
      *Answer = Buttons[answer.Button]->Value;
      shown->Answer = *Answer;
    } else {
      status = EFI_ABORTED;  // no such button: the box was left without a choice
    }
  }
  shown->Result = status;
  return status;
}

EFI_STATUS EFIAPI ReadTextInput(const CHAR16 *Title, UINT64 Reserved, DialogLine **Lines, VOID *Reserved2,
                                UINT16 MaxChars, UINT16 *Count, CHAR16 **Text) {
  SetupDialogInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  if (Lines == nullptr || Count == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  *Text = nullptr;
  ShownDialog *shown = BeginDialog(instance, kShownTextInput, Title, Lines);
  shown->MaxChars = MaxChars;

  DialogAnswer answer{EFI_ABORTED, 0, nullptr};
  const CHAR16 *typed = nullptr;
  NextAnswer(instance, shown, &answer, &typed);
  EFI_STATUS status = answer.Status;
  // Confirming without typing is still a success, with *Text null and *Count 0.
  if (!EFI_ERROR(status) && typed != nullptr && typed[0] != 0) {
    UINTN length = TextLength(typed);
    // Cuts the text to the caller's limit, which also makes the count fit UINT16. With MaxChars 8
    // and 12 characters typed, 8 are copied into 18 bytes, terminator included.
    if (length > MaxChars) length = MaxChars;
    CHAR16 *copy = nullptr;
    // The caller gets its own pool buffer, because the typed text belongs to the presenter or the
    // queue and is reused by later answers.
    if (EFI_ERROR(instance->BootServices->AllocatePool(EfiBootServicesData, (length + 1) * sizeof(CHAR16),
                                                       reinterpret_cast<VOID **>(&copy)))) {
      status = EFI_OUT_OF_RESOURCES;
    } else {
      for (UINTN i = 0; i < length; ++i) copy[i] = typed[i];
      copy[length] = 0;
      *Text = copy;
      *Count = static_cast<UINT16>(length);
      // Records the text as handed back, after the cut to MaxChars.
      CopyTextCut(shown->Typed, kAnswerTextMax, copy);
    }
  }
  shown->Result = status;
  return status;
}

}  // namespace

EFI_STATUS InstallSetupDialog(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle, SetupDialogInstance **Instance) {
  if (BootServices == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  SetupDialogInstance *instance =
      static_cast<SetupDialogInstance *>(AllocateZeroed(BootServices, sizeof(SetupDialogInstance)));
  if (instance == nullptr) return EFI_OUT_OF_RESOURCES;
  instance->Protocol.Reserved0 = Unsupported;
  instance->Protocol.Reserved1 = Unsupported;
  instance->Protocol.Reserved2 = Unsupported;
  instance->Protocol.ShowPopup = ShowPopup;
  instance->Protocol.ReadTextInput = ReadTextInput;
  instance->Signature = kSignature;
  instance->BootServices = BootServices;

  EFI_STATUS status = InstallInstance(BootServices, Handle, &kSetupDialogProtocolGuid, instance, instance);
  if (EFI_ERROR(status)) return status;
  gInstance = instance;
  if (Instance != nullptr) *Instance = instance;
  return EFI_SUCCESS;
}

// Works because Protocol is the first member, so both have the same address; the signature tells
// this instance from another implementation of the protocol.
SetupDialogInstance *SetupDialogFromProtocol(SetupDialogProtocol *Protocol) {
  return InstanceFromInterface<SetupDialogInstance>(Protocol, kSignature);
}

EFI_STATUS QueueDialogAnswer(SetupDialogInstance *Instance, const DialogAnswer *Answer) {
  if (Instance == nullptr || Answer == nullptr) return EFI_INVALID_PARAMETER;
  QueuedAnswer *queued = RingQueuePush(&Instance->Queue);
  if (queued == nullptr) return EFI_OUT_OF_RESOURCES;
  // Every field is written, since the slot may still hold an answer that was already used. A text
  // cut to fit is not reported.
  queued->Status = Answer->Status;
  queued->Button = Answer->Button;
  queued->HasText = Answer->Text != nullptr ? TRUE : FALSE;
  CopyTextCut(queued->Text, kAnswerTextMax, Answer->Text);
  return EFI_SUCCESS;
}

// Queued answers are kept while a presenter is set and are used again once it is cleared.
VOID SetDialogPresenter(SetupDialogInstance *Instance, DialogPresenter Presenter, VOID *Context) {
  if (Instance == nullptr) return;
  Instance->Presenter = Presenter;
  Instance->PresenterContext = Context;
}

UINTN ShownDialogCount(const SetupDialogInstance *Instance) { return Instance != nullptr ? Instance->Shown.Count : 0; }

// Indexes keep counting while old records drop out: after 10 dialogs the last 8 remain, so 0 and 1
// give null and 2 to 9 are found.
const ShownDialog *ShownDialogAt(const SetupDialogInstance *Instance, UINTN Index) {
  return Instance != nullptr ? RecentRecordAt(&Instance->Shown, Index) : nullptr;
}

// The presenter stays set, and the next dialog is recorded as index 0 again.
VOID ClearShownDialogs(SetupDialogInstance *Instance) {
  if (Instance == nullptr) return;
  RecentRecordsClear(&Instance->Shown);
  RingQueueClear(&Instance->Queue);
}

}  // namespace platform
