// Defaults and exit actions of the Main formset.
#pragma once

#include "uefi/platform/callback_registry_protocol.h"

EFI_STATUS EFIAPI SaveCustomDefaultsHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI ApplyCustomDefaultsHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI ApplyFactoryDefaultsHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI IgnoreChangesHandler(HandlerArgs *Args);
EFI_STATUS EFIAPI SaveChangesHandler(HandlerArgs *Args);
