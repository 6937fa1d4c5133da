// Password changes held as pending by the platform password service until a
// save commits them or an exit without saving discards them.
#pragma once

#include "uefi/base.h"

// TRUE commits, FALSE discards what the password service holds as pending.
// When the machine-data gate closes across a commit, the browser's copy of
// VO_SecurityOptions is given the stored policy again. Returns the service's
// answer (a failed commit leaves the changes pending there); EFI_SUCCESS
// without a service, which then holds nothing.
EFI_STATUS FinishPasswordChanges(BOOLEAN Commit);
