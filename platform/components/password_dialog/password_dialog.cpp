#include "platform/components/password_dialog/password_dialog.h"

#include "platform/components/crypto/sha256.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/protocol_instance.h"
#include "platform/components/support/recent_records.h"
#include "platform/components/support/ring_queue.h"
#include "platform/components/support/text.h"

namespace platform {

// Count gives the length. A full entry of 64 keys has no terminator in Keys.
struct ScriptEntry {
  UINTN Count;
  CHAR16 Keys[kPasswordKeysMax];
};

struct PasswordDialogInstance {
  PasswordDialogProtocol Protocol;  // first, so the interface pointer is the instance
  UINT64 Signature;
  EFI_BOOT_SERVICES *BootServices;
  PasswordPresenter Presenter;
  RecentRecords<ShownPasswordDialog, kPasswordShownHistory> Shown;
  RingQueue<ScriptEntry, kPasswordScriptMax> Script;
};

namespace {

constexpr UINT64 kSignature = 0x474C4450u;  // "PDLG"
constexpr UINTN kLinesScanned = 255;

PasswordDialogInstance *gInstance = nullptr;

ShownPasswordDialog *BeginDialog(PasswordDialogInstance *instance, UINT8 type, const CHAR16 *title, UINT8 lineCount,
                                 CHAR16 **lines) {
  ShownPasswordDialog *shown = RecentRecordsAdd(&instance->Shown);
  // Cleared before it is filled, so fields that this type of dialog does not use read as zero.
  SecureZero(shown, sizeof(*shown));
  shown->Type = type;
  shown->Truncated = CopyTextCut(shown->Title, kPasswordShownTextMax, title);
  for (UINTN i = 0; i < lineCount && i < kLinesScanned; ++i) {
    // With 12 lines the first 10 are kept and the eleventh only sets Truncated.
    if (i >= kPasswordShownLinesMax) {
      shown->Truncated = TRUE;
      break;
    }
    if (CopyTextCut(shown->Lines[i], kPasswordShownTextMax, lines[i])) shown->Truncated = TRUE;
    shown->LineCount = i + 1;
  }
  return shown;
}

// Both functions are needed. A presenter with just one of them counts as none, and the script
// answers instead.
BOOLEAN HasPresenter(const PasswordDialogInstance *instance) {
  return instance->Presenter.Draw != nullptr && instance->Presenter.ReadKey != nullptr ? TRUE : FALSE;
}

// The keys of one scripted entry, taken off the queue into *entry (the
// queue slot is wiped). FALSE when the script is empty.
BOOLEAN TakeScript(PasswordDialogInstance *instance, ScriptEntry *entry) {
  // The result points into the queue's own slot, so the keys are copied out before the slot is
  // wiped.
  ScriptEntry *queued = RingQueuePop(&instance->Script);
  if (queued == nullptr) return FALSE;
  *entry = *queued;
  SecureZero(queued, sizeof(*queued));
  return TRUE;
}

EFI_STATUS EFIAPI ReadPassword(const CHAR16 *Title, UINT8 LineCount, CHAR16 **Lines, UINT8 Option, UINT16 MaxLength,
                               UINT16 *Length, CHAR16 **Text) {
  PasswordDialogInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  if (Length == nullptr || Text == nullptr || (LineCount != 0 && Lines == nullptr) || MaxLength == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *Length = 0;
  *Text = nullptr;
  ShownPasswordDialog *shown = BeginDialog(instance, kShownPasswordEntry, Title, LineCount, Lines);
  shown->MaxLength = MaxLength;

  UINTN bufferSize = (static_cast<UINTN>(MaxLength) + 1) * sizeof(CHAR16);
  CHAR16 *buffer = nullptr;
  if (EFI_ERROR(
          instance->BootServices->AllocatePool(EfiBootServicesData, bufferSize, reinterpret_cast<VOID **>(&buffer)))) {
    shown->Result = EFI_OUT_OF_RESOURCES;
    return EFI_OUT_OF_RESOURCES;
  }
  SecureZero(buffer, bufferSize);

  ScriptEntry script = {};
  BOOLEAN scripted = FALSE;
  if (!HasPresenter(instance)) scripted = TakeScript(instance, &script);
  UINTN next = 0;
  UINTN count = 0;
  EFI_STATUS status = EFI_ABORTED;
  for (;;) {
    if (HasPresenter(instance)) instance->Presenter.Draw(instance->Presenter.Context, shown, count);
    CHAR16 key = 0;
    if (HasPresenter(instance)) {
      if (!instance->Presenter.ReadKey(instance->Presenter.Context, &key)) break;
    } else {
      if (!scripted || next >= script.Count) break;
      key = script.Keys[next++];
    }
    if (key == kKeyEnter) {
      status = EFI_SUCCESS;
      break;
    }
    if (key == kKeyEscape) break;
    if (key == kKeyBackspace) {
      if (count > 0) buffer[--count] = 0;
    } else if (key >= 0x20 && key != 0x7F && count < MaxLength) {
      buffer[count++] = key;
    }
    shown->Masked = count;
  }
  SecureZero(&script, sizeof(script));
  shown->Masked = count;
  shown->Result = status;
  if (status == EFI_SUCCESS && count > 0) {
    *Text = buffer;
    *Length = static_cast<UINT16>(count);
    return EFI_SUCCESS;
  }
  SecureZero(buffer, bufferSize);
  instance->BootServices->FreePool(buffer);
  return status;
}

EFI_STATUS EFIAPI ShowMessageList(const CHAR16 *Title, UINT8 LineCount, CHAR16 **Lines, UINT8 ButtonCount,
                                  CHAR16 **Buttons, UINT16 Reserved, UINT64 Reserved2) {
  PasswordDialogInstance *instance = gInstance;
  if (instance == nullptr) return EFI_NOT_READY;
  if ((LineCount != 0 && Lines == nullptr) || (ButtonCount != 0 && Buttons == nullptr)) return EFI_INVALID_PARAMETER;
  ShownPasswordDialog *shown = BeginDialog(instance, kShownMessageList, Title, LineCount, Lines);
  for (UINTN i = 0; i < ButtonCount; ++i) {
    // The record holds two buttons. A third one only sets Truncated.
    if (i >= 2) {
      shown->Truncated = TRUE;
      break;
    }
    if (CopyTextCut(shown->Buttons[i], kPasswordShownTextMax, Buttons[i])) shown->Truncated = TRUE;
    shown->ButtonCount = i + 1;
  }
  shown->Result = EFI_SUCCESS;
  if (HasPresenter(instance)) {
    for (;;) {
      instance->Presenter.Draw(instance->Presenter.Context, shown, 0);
      CHAR16 key = 0;
      if (!instance->Presenter.ReadKey(instance->Presenter.Context, &key)) break;
      // Both keys lead to the same EFI_SUCCESS, so the caller cannot tell them apart. Other keys
      // just cause another draw.
      if (key == kKeyEnter || key == kKeyEscape) break;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InstallPasswordDialog(EFI_BOOT_SERVICES *BootServices, PasswordDialogInstance **Instance) {
  if (BootServices == nullptr) return EFI_INVALID_PARAMETER;
  PasswordDialogInstance *instance =
      static_cast<PasswordDialogInstance *>(AllocateZeroed(BootServices, sizeof(PasswordDialogInstance)));
  if (instance == nullptr) return EFI_OUT_OF_RESOURCES;
  instance->Protocol.ReadPassword = ReadPassword;
  instance->Protocol.ShowMessageList = ShowMessageList;
  instance->Signature = kSignature;
  instance->BootServices = BootServices;
  // Protocol is the first member, so the instance address also serves as the interface address.
  // PasswordDialogFromProtocol relies on this.
  EFI_STATUS status = InstallInstance(BootServices, nullptr, &kPasswordDialogProtocolGuid, instance, instance);
  if (EFI_ERROR(status)) return status;
  // Changed only after a successful install, so a failure leaves the earlier instance answering.
  gInstance = instance;
  if (Instance != nullptr) *Instance = instance;
  return EFI_SUCCESS;
}

PasswordDialogInstance *PasswordDialogFromProtocol(PasswordDialogProtocol *Protocol) {
  return InstanceFromInterface<PasswordDialogInstance>(Protocol, kSignature);
}

EFI_STATUS QueuePasswordKeys(PasswordDialogInstance *Instance, const CHAR16 *Keys) {
  if (Instance == nullptr || Keys == nullptr) return EFI_INVALID_PARAMETER;
  ScriptEntry *entry = RingQueuePush(&Instance->Script);
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  SecureZero(entry, sizeof(*entry));
  while (entry->Count < kPasswordKeysMax && Keys[entry->Count] != 0) {
    entry->Keys[entry->Count] = Keys[entry->Count];
    ++entry->Count;
  }
  return EFI_SUCCESS;
}

EFI_STATUS QueuePasswordTyped(PasswordDialogInstance *Instance, const CHAR16 *Text) {
  if (Instance == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  CHAR16 keys[kPasswordKeysMax + 1];
  UINTN n = 0;
  // Stops at 63 characters to leave the last key for Enter. A text of 70 characters is queued as
  // its first 63 plus Enter, and the array's extra element holds the terminator.
  while (n < kPasswordKeysMax - 1 && Text[n] != 0) {
    keys[n] = Text[n];
    ++n;
  }
  keys[n++] = kKeyEnter;
  keys[n] = 0;
  EFI_STATUS status = QueuePasswordKeys(Instance, keys);
  SecureZero(keys, sizeof(keys));
  return status;
}

VOID SetPasswordPresenter(PasswordDialogInstance *Instance, const PasswordPresenter *Presenter) {
  if (Instance == nullptr) return;
  if (Presenter == nullptr) {
    Instance->Presenter = PasswordPresenter{nullptr, nullptr, nullptr};
  } else {
    // A copy of the two function pointers and the Context pointer. What Context points to still
    // belongs to the caller and must stay valid.
    Instance->Presenter = *Presenter;
  }
}

UINTN ShownPasswordDialogCount(const PasswordDialogInstance *Instance) {
  return Instance != nullptr ? Instance->Shown.Count : 0;
}

const ShownPasswordDialog *ShownPasswordDialogAt(const PasswordDialogInstance *Instance, UINTN Index) {
  return Instance != nullptr ? RecentRecordAt(&Instance->Shown, Index) : nullptr;
}

VOID ClearShownPasswordDialogs(PasswordDialogInstance *Instance) {
  if (Instance == nullptr) return;
  RecentRecordsClear(&Instance->Shown);
  // Entries that no dialog has consumed still hold their keys, so the whole slot array is wiped
  // and not just the used part.
  SecureZero(Instance->Script.Slots, sizeof(Instance->Script.Slots));
  RingQueueClear(&Instance->Script);
}

}  // namespace platform
