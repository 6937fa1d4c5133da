// Stand-in for the platform's SetupDialogProtocol.
//
// It records every dialog it is asked to show (title, lines with their kinds,
// buttons, limits) so that tests and setup-sim can read what the user would
// have seen, and takes the user's answers from a presenter when one is set
// (setup-sim draws the dialog and reads keys; firmware can draw with ConOut
// and read ConIn) or else from a script of queued answers. Without either, a
// pop-up is answered with its default button and a text entry is dismissed
// (EFI_ABORTED).
//
// The protocol's functions carry no instance pointer, so they reach the
// instance through the one pointer that InstallSetupDialog sets; each install
// (each boot on the host) replaces it. The helpers below take the instance
// explicitly.
#pragma once

#include "uefi/platform/setup_dialog_protocol.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kShownTextMax = 160;   // characters kept of each recorded text
constexpr UINTN kShownLinesMax = 12;   // lines kept of each dialog
constexpr UINTN kShownButtonsMax = 4;  // buttons kept of each pop-up
constexpr UINTN kShownHistory = 8;     // dialogs kept, the most recent ones
constexpr UINTN kAnswerTextMax = 256;  // characters of a scripted typed text
constexpr UINTN kAnswerQueueMax = 16;

constexpr UINT8 kShownPopup = 1;
constexpr UINT8 kShownTextInput = 2;

struct ShownLine {
  UINT8 Kind;
  CHAR16 Text[kShownTextMax + 1];
};

struct ShownButton {
  CHAR16 Text[kShownTextMax + 1];
  UINT64 Value;
};

// One dialog as it was shown, and how it ended.
struct ShownDialog {
  UINT8 Type;  // kShownPopup or kShownTextInput
  CHAR16 Title[kShownTextMax + 1];
  UINTN LineCount;  // lines recorded (at most kShownLinesMax)
  ShownLine Lines[kShownLinesMax];
  UINTN ButtonCount;  // buttons recorded (at most kShownButtonsMax)
  ShownButton Buttons[kShownButtonsMax];
  UINT8 DefaultButton;
  UINT8 Option1;
  UINT8 Option2;
  UINT16 MaxChars;                   // text input only
  BOOLEAN Truncated;                 // a text, line or button did not fit the record
  EFI_STATUS Result;                 // what the call returned
  UINT64 Answer;                     // pop-up: the chosen button's value
  CHAR16 Typed[kAnswerTextMax + 1];  // text input: what was handed back
};

// What the user does with one dialog. For a pop-up, Status EFI_SUCCESS chooses
// button Button (an index); for a text entry, EFI_SUCCESS confirms Text (null
// or empty: nothing typed). Any other status dismisses the dialog and is
// returned to the caller.
struct DialogAnswer {
  EFI_STATUS Status;
  UINTN Button;
  const CHAR16 *Text;  // read during the call only
};

// Draws Dialog and fills Answer (Answer->Text must stay valid until the
// presenter is called again).
typedef VOID (*DialogPresenter)(VOID *Context, const ShownDialog *Dialog, DialogAnswer *Answer);

struct SetupDialogInstance;

// Allocates the instance and installs the protocol on *Handle (a new handle
// when *Handle is null). EFI_OUT_OF_RESOURCES when the instance cannot be had.
EFI_STATUS InstallSetupDialog(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle, SetupDialogInstance **Instance);

// The instance behind an installed protocol interface, or null.
SetupDialogInstance *SetupDialogFromProtocol(SetupDialogProtocol *Protocol);

// Queues the answer to the next dialog that no presenter answers; the text is
// copied (cut at kAnswerTextMax). EFI_OUT_OF_RESOURCES when the queue is full.
EFI_STATUS QueueDialogAnswer(SetupDialogInstance *Instance, const DialogAnswer *Answer);

// Sets (or with null clears) the presenter.
VOID SetDialogPresenter(SetupDialogInstance *Instance, DialogPresenter Presenter, VOID *Context);

// Dialogs shown since the install (or the last ClearShownDialogs).
UINTN ShownDialogCount(const SetupDialogInstance *Instance);

// Dialog Index (0 = the first since the install or clear), or null when it is
// not (or no longer) recorded.
const ShownDialog *ShownDialogAt(const SetupDialogInstance *Instance, UINTN Index);

// Forgets the recorded dialogs and the queued answers.
VOID ClearShownDialogs(SetupDialogInstance *Instance);

}  // namespace platform
