// CompanionControlProtocol: produced by the companion driver that carries the
// platform components on real firmware, so that the launcher can ask for the
// steps a platform takes after the Setup driver has started.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID kCompanionControlProtocolGuid = {
    0x8976107f, 0x3828, 0x430f, {0x94, 0xa4, 0x54, 0x05, 0x85, 0x46, 0xcd, 0xca}};

struct CompanionControlProtocol {
  // Installs SetupInfoReadyProtocol, once per boot: the platform's signal
  // that the System Information facts can be read. EFI_ALREADY_STARTED when
  // it was installed before; otherwise the status of the installation.
  EFI_STATUS(EFIAPI *SignalSetupInfoReady)(CompanionControlProtocol *This);
  // Before the launcher opens a start path (Path: 1 Boot Menu, 2 System
  // Recovery, 3 Network Boot): asks for the Administrator password when the
  // Security settings want it for that path. EFI_SUCCESS: open it;
  // EFI_ACCESS_DENIED: refused (the user was told); EFI_INVALID_PARAMETER
  // for another Path.
  EFI_STATUS(EFIAPI *AskStartPassword)(CompanionControlProtocol *This, UINT8 Path);
};
static_assert(sizeof(CompanionControlProtocol) == 16);

// The companion times the installation of SetupInfoReadyProtocol (the
// notifications it runs, the System Information fill among them) with the
// processor's time-stamp counter and keeps the count in this volatile
// variable: two UINT64, the counts over the installation and over a 10 ms
// Stall (the counter's rate).
constexpr EFI_GUID kCompanionTimingVariableGuid = {
    0x3c1d5a2e, 0x7b64, 0x4f0e, {0x9d, 0x21, 0x6a, 0x58, 0xe3, 0x0f, 0xb4, 0x97}};
constexpr const CHAR16 *kSetupInfoReadyCyclesName = u"SetupInfoReadyCycles";
