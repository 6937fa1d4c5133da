// SetupExitProtocol: the platform service that prepares leaving Setup. The
// caller restarts the machine when a slot answers TRUE.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kSetupExitProtocolGuid = {
    0x6ca54068, 0x7482, 0x4ad6, {0xa4, 0x57, 0x54, 0x2d, 0x32, 0x7b, 0x48, 0x37}};

struct SetupExitProtocol {
  // Slot 0. Saves the settings changed in Setup; TRUE when they were saved and
  // the machine may restart. This is the protocol instance.
  BOOLEAN(EFIAPI *PrepareExit)(SetupExitProtocol *This);
  // Slot 1. Prepares a restart into the option-ROM management application;
  // TRUE when the platform accepts the request.
  BOOLEAN(EFIAPI *PrepareOptionRomManagement)(VOID);
};
static_assert(sizeof(SetupExitProtocol) == 2 * 8);
static_assert(offsetof(SetupExitProtocol, PrepareExit) == 0 * 8);
static_assert(offsetof(SetupExitProtocol, PrepareOptionRomManagement) == 1 * 8);
