// Stand-in for the platform's PasswordDialogProtocol.
//
// ReadPassword runs a masked line editor: printable characters are added up
// to the maximum length (one '*' each on screen), Backspace (0x08) removes
// the last one, Enter (0x0D) confirms, Esc (0x1B) cancels with EFI_ABORTED.
// Keys come from a presenter when one is set (setup-sim draws the dialog and
// reads the keyboard; the console of real firmware can do the same), else
// from a script of queued key sequences, one per password dialog; without
// either the entry is cancelled. ShowMessageList is drawn by the presenter
// and waits for Enter or Esc; without a presenter it returns at once.
//
// Every dialog is recorded (title, lines, buttons, limits, how many '*'
// were shown, the result) so that tests and setup-sim can see what the user
// saw; what was typed is never recorded. The edit buffer and each consumed
// script entry are wiped.
//
// The protocol's functions carry no instance pointer, so they reach the
// instance through the one pointer InstallPasswordDialog sets; each install
// (each boot on the host) replaces it.
#pragma once

#include "uefi/platform/password_dialog_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kPasswordShownTextMax = 160;
constexpr UINTN kPasswordShownLinesMax = 10;
constexpr UINTN kPasswordShownHistory = 8;
constexpr UINTN kPasswordKeysMax = 64;  // keys of one scripted entry
constexpr UINTN kPasswordScriptMax = 8;

constexpr UINT8 kShownPasswordEntry = 1;
constexpr UINT8 kShownMessageList = 2;

constexpr CHAR16 kKeyBackspace = 0x08;
constexpr CHAR16 kKeyEnter = 0x0D;
constexpr CHAR16 kKeyEscape = 0x1B;

struct ShownPasswordDialog {
  UINT8 Type;  // kShownPasswordEntry or kShownMessageList
  CHAR16 Title[kPasswordShownTextMax + 1];
  UINTN LineCount;
  CHAR16 Lines[kPasswordShownLinesMax][kPasswordShownTextMax + 1];
  UINTN ButtonCount;
  CHAR16 Buttons[2][kPasswordShownTextMax + 1];
  UINT16 MaxLength;   // entry only
  UINTN Masked;       // entry only: the '*' on screen when it ended
  BOOLEAN Truncated;  // a text or line did not fit the record
  EFI_STATUS Result;
};

// The presenter: Draw shows Dialog (Masked '*' in the entry field);
// ReadKey waits for one key (Enter, Esc, Backspace as above) and returns
// FALSE when none can come, which cancels the entry.
struct PasswordPresenter {
  VOID (*Draw)(VOID *Context, const ShownPasswordDialog *Dialog, UINTN Masked);
  BOOLEAN (*ReadKey)(VOID *Context, CHAR16 *Key);
  VOID *Context;
};

struct PasswordDialogInstance;

// Allocates the instance and installs the protocol on a new handle.
EFI_STATUS InstallPasswordDialog(EFI_BOOT_SERVICES *BootServices, PasswordDialogInstance **Instance);

// The instance behind an installed protocol interface, or null.
PasswordDialogInstance *PasswordDialogFromProtocol(PasswordDialogProtocol *Protocol);

// Queues the keys of the next password entry no presenter answers (cut at
// kPasswordKeysMax). PasswordTyped queues Text followed by Enter.
// EFI_OUT_OF_RESOURCES when the script is full.
EFI_STATUS QueuePasswordKeys(PasswordDialogInstance *Instance, const CHAR16 *Keys);
EFI_STATUS QueuePasswordTyped(PasswordDialogInstance *Instance, const CHAR16 *Text);

// Sets (or with null clears) the presenter; it is copied.
VOID SetPasswordPresenter(PasswordDialogInstance *Instance, const PasswordPresenter *Presenter);

UINTN ShownPasswordDialogCount(const PasswordDialogInstance *Instance);
const ShownPasswordDialog *ShownPasswordDialogAt(const PasswordDialogInstance *Instance, UINTN Index);
// Forgets the recorded dialogs and wipes the script.
VOID ClearShownPasswordDialogs(PasswordDialogInstance *Instance);

}  // namespace platform
