// Launchers of firmware applications.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

// Both handlers return only after the started application does, dropping its status.
EFI_STATUS EFIAPI SystemDiagnosticsHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI LocalMediaUpdateHandler(HandlerArgs *Args);
