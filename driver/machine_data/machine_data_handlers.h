// Editors of machine-unique data and system IDs.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI SystemIdHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI FeatureByteHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI BuildIdHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI MachineDataHandler(HandlerArgs *Args);
