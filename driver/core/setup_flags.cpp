#include "driver/core/setup_flags.h"

#include "driver/base/locate.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/core/smm_channel.h"
#include "uefi/platform/machine_data_gate_protocol.h"
#include "uefi/platform/platform_feature_protocol.h"

namespace {

static_assert(sizeof(gDriver.PlatformSupport) == setup_variable_size::kPlatformSupport);

// Without the non-volatile attribute the flags vanish at reset, so each boot has to write them
// again.
constexpr UINT32 kVolatileFlags = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

VOID WriteFlags(const CHAR16 *name, UINTN size, const VOID *data) {
  gServices.RuntimeServices->SetVariable(name, &SetupVariableGuid, kVolatileFlags, size, data);
}

// Fills Record from PlatformFeatureProtocol, located on first use and kept.
EFI_STATUS GetPlatformFeatures(UINT8 *record) {
  if (gDriver.PlatformFeature == nullptr) {
    gDriver.PlatformFeature = static_cast<PlatformFeatureProtocol *>(LocateInterface(&kPlatformFeatureProtocolGuid));
  }
  // A failed lookup is not remembered; the next call tries again, which gives the end-of-DXE
  // refresh a second chance.
  if (gDriver.PlatformFeature == nullptr) return EFI_NOT_FOUND;
  return gDriver.PlatformFeature->GetPlatformFeatures(record);
}

// PlatformSupport byte <- feature record byte, for the bytes copied one to one.
struct ByteMapping {
  UINT8 Support;
  UINT8 Record;
};
constexpr ByteMapping kSupportMap[] = {
    {0, 6},   {1, 7},   {7, 8},   {8, 0},   {9, 1},   {11, 2},  {12, 3},  {14, 4},  {15, 5},  {16, 9},
    {17, 10}, {18, 11}, {19, 12}, {20, 13}, {21, 14}, {22, 15}, {23, 16}, {24, 17}, {25, 18}, {26, 19},
    {28, 20}, {29, 21}, {30, 22}, {31, 23}, {33, 25}, {34, 26}, {35, 27}, {36, 29}, {37, 30}, {38, 31},
};

}  // namespace

UINT8 ReadMachineDataGate() {
  auto *gate = static_cast<MachineDataGateProtocol *>(LocateInterface(&kMachineDataGateProtocolGuid));
  return gate != nullptr ? gate->GetMachineDataGate() : 0;
}

VOID BuildPlatformSupport() {
  if (GetPlatformFeatures(gDriver.FeatureRecord) == EFI_SUCCESS) {
    for (const ByteMapping &m : kSupportMap) gDriver.PlatformSupport[m.Support] = gDriver.FeatureRecord[m.Record];
    UINT8 query[2] = {kQueryPlatformSupport, 0};
    QueryPlatform(query);
    gDriver.PlatformSupport[platform_support::kClearPasswordJumper] = query[1];
  }
  WriteFlags(u"PlatformSupport", setup_variable_size::kPlatformSupport, gDriver.PlatformSupport);
}

VOID InitializeSetupFlags() {
  BuildPlatformSupport();

  UINT8 miscMemFlags[setup_variable_size::kSetupMiscMemFlags] = {};
  WriteFlags(u"SetupMiscMemFlags", sizeof(miscMemFlags), miscMemFlags);

  UINT8 memFlags[setup_variable_size::kSetupMemFlags] = {};
  PoolBuffer<UINT8> hdd;
  UINTN hddSize = 0;
  if (ReadVariableAlloc(u"HddOptions", &SetupVariableGuid, &hdd, &hddSize) == EFI_SUCCESS &&
      hddSize > kHddOptionsModeByte && hdd.Get()[kHddOptionsModeByte] == kHddRaidMode) {
    memFlags[setup_mem_flags::kRaidMode] = 1;
  }
  WriteFlags(u"SetupMemFlags", sizeof(memFlags), memFlags);

  UINT8 securityMemFlags[setup_variable_size::kSecurtiyMemFlags] = {};
  securityMemFlags[securtiy_mem_flags::kMachineDataGate] = ReadMachineDataGate();
  WriteFlags(u"SecurtiyMemFlags", sizeof(securityMemFlags), securityMemFlags);

  ResetDisplayFlag(u"MudAndSysIdsDisplay", setup_variable_size::kMudAndSysIdsDisplay);
  ResetDisplayFlag(u"RestoreApplyDisplay", setup_variable_size::kRestoreApplyDisplay);
  ResetDisplayFlag(u"PwDisplay", setup_variable_size::kPwDisplay);
}

VOID EFIAPI RefreshPlatformSupport(EFI_EVENT Event, VOID *Context) {
  PoolBuffer<UINT8> support;
  UINTN size = 0;
  if (ReadVariableAlloc(u"PlatformSupport", &SetupVariableGuid, &support, &size) == EFI_SUCCESS &&
      GetPlatformFeatures(gDriver.FeatureRecordAtEndOfDxe) == EFI_SUCCESS) {
    // The variable is written as 39 bytes at start; a shorter one left by
    // another component is completed with zeros rather than read past.
    constexpr UINTN kSize = setup_variable_size::kPlatformSupport;
    UINT8 image[kSize] = {};
    MemCopy(image, support.Get(), size < kSize ? size : kSize);
    image[platform_support::kUsbHidden] = gDriver.FeatureRecordAtEndOfDxe[24];
    image[platform_support::kCdRomBoot] = gDriver.FeatureRecordAtEndOfDxe[30];
    WriteFlags(u"PlatformSupport", kSize, image);
  }
  gServices.BootServices->CloseEvent(Event);
}

VOID ResetDisplayFlag(const CHAR16 *Name, UINTN Size) {
  UINT8 zeros[8] = {};
  WriteFlags(Name, Size < sizeof(zeros) ? Size : sizeof(zeros), zeros);
}
