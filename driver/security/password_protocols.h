// The platform's password protocols as the driver uses them (the password
// changes the service holds pending until a save commits them or an exit
// without saving discards them among them), and a password as
// PasswordDialogProtocol hands it back. Entered texts are wiped over their
// whole length before they are freed, on every path.
#pragma once

#include "uefi/platform/password_dialog_protocol.h"
#include "uefi/platform/password_service_protocol.h"

constexpr UINT16 kPasswordMaxLength = 32;
constexpr UINTN kPasswordInfoSize = 188;

// Owns the pool text of one entry (null when nothing was typed); wipes and
// frees it when it goes out of scope.
struct EnteredPassword {
  CHAR16 *Text = nullptr;
  UINT16 Length = 0;  // characters

  EnteredPassword() = default;
  EnteredPassword(const EnteredPassword &) = delete;
  EnteredPassword &operator=(const EnteredPassword &) = delete;
  ~EnteredPassword() { Clear(); }

  // Clears Length x 2 bytes of the text, frees it and forgets it.
  VOID Clear();
};

// PasswordServiceProtocol and PasswordDialogProtocol, located afresh;
// EFI_NOT_FOUND (and null) when absent.
EFI_STATUS LocatePasswordService(PasswordServiceProtocol **Service);
EFI_STATUS LocatePasswordDialog(PasswordDialogProtocol **Dialog);

// ReadPassword (Title, 1, [Prompt], 1, 32) into *Entry (cleared first).
EFI_STATUS ReadEnteredPassword(PasswordDialogProtocol *Dialog, const CHAR16 *Title, CHAR16 *Prompt,
                               EnteredPassword *Entry);

// GetPasswordInfo (Name, an empty text, size 188, zeroed *Info, installed
// count 0): its status, the count in *Installed.
EFI_STATUS QueryPasswordInfo(PasswordServiceProtocol *Service, const CHAR16 *Name, PasswordInfo *Info,
                             UINT64 *Installed);

// CheckPassword (handle, 1, NULL, text, length x 2).
BOOLEAN CheckEnteredPassword(PasswordServiceProtocol *Service, const PasswordInfo *Info, const EnteredPassword *Entry);

// Exact UCS-2 comparison of two entries that both hold text.
BOOLEAN SameEntries(const EnteredPassword *A, const EnteredPassword *B);

// "AdminPW" versus anything else ("PowerOnPW").
BOOLEAN IsAdminPassword(const CHAR16 *Name);

// Tells the platform that a password came or went: PasswordPresenceChanged
// (Name, Installed) of PasswordNotifyProtocol; nothing when it is absent.
VOID NotifyPasswordPresence(const CHAR16 *Name, UINT8 Installed);

// TRUE commits, FALSE discards what the password service holds as pending.
// When the machine-data gate closes across a commit, the browser's copy of
// VO_SecurityOptions is given the stored policy again. Returns the service's
// answer (a failed commit leaves the changes pending there); EFI_SUCCESS
// without a service, which then holds nothing.
EFI_STATUS FinishPasswordChanges(BOOLEAN Commit);
