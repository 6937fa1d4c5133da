// NetworkConnectProtocol on real firmware: Setup's "Test Network
// Connection" and update check reach the configured server through the
// firmware's own TCP over IPv4 (EFI_TCP4_PROTOCOL). The station address is
// the one Setup keeps when "IPv4 Configuration" is Manual, else the
// firmware's default address (its DHCP). Only dotted server addresses are
// used: names are not resolved (EFI_NO_MAPPING).
#pragma once

#include "uefi/system_table.h"

EFI_STATUS InstallNetworkConnect(EFI_SYSTEM_TABLE *SystemTable);
