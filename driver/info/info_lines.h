// Information ids of the System Information lines this driver fills, and
// the one way the fill writes a line.
#pragma once

#include "uefi/platform/info_string_service_protocol.h"

namespace info_id {
constexpr UINTN kSystemBios = 1;
constexpr UINTN kProductName = 3;
constexpr UINTN kSerialNumber = 4;
constexpr UINTN kSkuNumber = 6;
constexpr UINTN kUuid = 8;
constexpr UINTN kBoardCtNumber = 9;
constexpr UINTN kChassisAssetTag = 10;
constexpr UINTN kChassisAssetTagContinuation = 11;
constexpr UINTN kAssetTag = 12;
constexpr UINTN kAssetTagContinuation = 13;
constexpr UINTN kMemorySize = 14;
constexpr UINTN kFeatureByte = 15;  // 15 to 19: the Feature Byte lines
constexpr UINTN kBuildId = 20;
constexpr UINTN kProductFamily = 21;
constexpr UINTN kBoardId = 22;
constexpr UINTN kPrimaryBattery = 28;  // 29: the secondary battery
constexpr UINTN kBornOnDate = 37;
constexpr UINTN kBiosInstallDate = 38;
constexpr UINTN kBiosVersion = 39;
constexpr UINTN kBiosReleaseDate = 40;
constexpr UINTN kCacheSize = 41;  // + processor index
constexpr UINTN kProcessorVersion = 43;
constexpr UINTN kProcessorSpeed = 45;
constexpr UINTN kProcessorStepping = 47;
constexpr UINTN kMicrocodeRevision = 49;
constexpr UINTN kMemorySpeed = 51;
constexpr UINTN kSlotLabelBefore = 51;        // label of slot line k of processor 1: 51 + k
constexpr UINTN kSecondSlotLabelBefore = 59;  // processor 2: 59 + k
constexpr UINTN kSlotValueBefore = 67;        // value of slot line k of processor 1: 67 + k
constexpr UINTN kSecondSlotValueBefore = 75;  // processor 2: 75 + k
}  // namespace info_id

// Hands Text (pool, may be null) to SetInfoString under Id and frees it.
// A null Text sets nothing and gives EFI_NOT_FOUND; otherwise the service's
// status.
EFI_STATUS SetLineAndFree(InfoStringServiceProtocol *Service, UINTN Id, CHAR16 *Text);
