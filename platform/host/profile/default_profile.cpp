// The built-in machine: a two-socket mobile workstation with two batteries,
// six memory slots (one empty, one beyond 32 GiB counted in the extended
// size), a factory-fresh feature byte and build ID, and every variable that
// Setup's forms bind.
#include <cstring>

#include "platform/components/install/default_config.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/components/support/platform_state.h"
#include "platform/host/profile/profile.h"
#include "platform/host/profile/smbios_record_builder.h"
#include "uefi/platform/launch_files.h"

namespace host {
namespace {

using Record = SmbiosRecordBuilder;

constexpr uint16_t kBatteryDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::vector<SmbiosRecord> Smbios() {
  std::vector<SmbiosRecord> r;
  // Type 0, BIOS Information (26 bytes).
  r.push_back(Record(0, 0x0000)
                  .String("Emulated Platforms")
                  .String("R21 Ver. 01.12.00")
                  .Word(0xF000)
                  .String("03/14/2025")
                  .Byte(0xFF)                    // ROM size: see extended size
                  .Qword(0x000000010B99A880ULL)  // PCI, upgradeable, shadowing, boot from CD, selectable boot, EDD
                  .Bytes({0x03, 0x0D})           // ACPI, USB legacy; boot spec, UEFI
                  .Byte(1)
                  .Byte(12)
                  .Byte(18)
                  .Byte(4)
                  .Word(32)  // 32 MiB
                  .Done());
  // Type 1, System Information (27 bytes).
  r.push_back(
      Record(1, 0x0001)
          .String("Emulated Platforms")
          .String("Reference Mobile Workstation 16 G2")
          .String("SBKPF")
          .String("RWS2407Q01")
          .Bytes({0x3c, 0x8e, 0x6a, 0x91, 0x27, 0x4d, 0xc3, 0x11, 0x9e, 0x62, 0x0a, 0x58, 0xd4, 0x71, 0x2b, 0x9f})
          .Byte(6)  // wake-up: power switch
          .String("RW16G2-US-01")
          .String("Reference Workstations")
          .Done());
  // Type 2, Baseboard Information (15 bytes, no contained handles).
  r.push_back(Record(2, 0x0002)
                  .String("Emulated Platforms")
                  .String("RB-16G2")
                  .String("KBC Version 21.4D.00")
                  .String("PKDCV0FBTQ51HZ")
                  .String("")
                  .Byte(0x09)  // hosting board, replaceable
                  .String("")
                  .Word(0x0003)
                  .Byte(0x0A)  // motherboard
                  .Byte(0)
                  .Done());
  // Type 3, System Enclosure (22 bytes, no contained elements).
  r.push_back(Record(3, 0x0003)
                  .String("Emulated Platforms")
                  .Byte(0x0A)  // notebook
                  .String("")
                  .String("RWS2407Q01")
                  .String("ASSET-000417")
                  .Byte(3)
                  .Byte(3)
                  .Byte(3)
                  .Byte(3)  // safe states, no security
                  .Dword(0)
                  .Byte(0)
                  .Byte(1)
                  .Byte(0)
                  .Byte(0)
                  .String("RW16G2-US-01")
                  .Done());
  // Type 7, Cache Information (27 bytes): L1 data, L1 instruction, L2, L3
  // for each socket. Handles 0x07s0 to 0x07s3 for socket s.
  struct Cache {
    const char *name;
    uint16_t config;  // level, enabled, internal, write-back
    uint16_t sizeKiB;
    uint8_t type;  // 3 instruction, 4 data, 5 unified
    uint8_t associativity;
  };
  const Cache caches[] = {
      {"L1 Data Cache", 0x0180, 384, 4, 0x09},
      {"L1 Instruction Cache", 0x0180, 256, 3, 0x07},
      {"L2 Cache", 0x0181, 10240, 5, 0x08},
      {"L3 Cache", 0x0182, 24576, 5, 0x0D},
  };
  for (uint16_t socket = 0; socket < 2; ++socket) {
    for (uint16_t i = 0; i < 4; ++i) {
      const Cache &c = caches[i];
      r.push_back(Record(7, static_cast<uint16_t>(0x0700 + socket * 0x10 + i))
                      .String(c.name)
                      .Word(c.config)
                      .Word(c.sizeKiB)
                      .Word(c.sizeKiB)
                      .Word(0x0020)  // synchronous
                      .Word(0x0020)
                      .Byte(0)
                      .Byte(0x05)  // single-bit ECC
                      .Byte(c.type)
                      .Byte(c.associativity)
                      .Dword(c.sizeKiB)
                      .Dword(c.sizeKiB)
                      .Done());
    }
  }
  // Type 4, Processor Information (48 bytes), one per socket.
  for (uint16_t socket = 0; socket < 2; ++socket) {
    uint16_t caches = static_cast<uint16_t>(0x0700 + socket * 0x10);
    r.push_back(Record(4, static_cast<uint16_t>(0x0400 + socket))
                    .String(socket == 0 ? "CPU0" : "CPU1")
                    .Byte(3)     // central processor
                    .Byte(0xFE)  // see family 2
                    .String("Emulated Silicon")
                    .Qword(0xBFEBFBFF000906A3ULL)  // CPUID 1: EAX (stepping 3), EDX
                    .String("Reference 12-Core Processor RP-2850 @ 2.80GHz")
                    .Byte(0x8B)  // 1.1 V
                    .Word(100)
                    .Word(4800)
                    .Word(2800)
                    .Byte(0x41)  // populated, enabled
                    .Byte(0x3F)
                    .Word(caches)
                    .Word(static_cast<uint16_t>(caches + 2))
                    .Word(static_cast<uint16_t>(caches + 3))
                    .String("")
                    .String("")
                    .String("")
                    .Byte(12)
                    .Byte(12)
                    .Byte(16)
                    .Word(0x00FC)  // 64-bit, multi-core, hardware threads, execute protection, virtualization
                    .Word(0x00C6)
                    .Word(12)
                    .Word(12)
                    .Word(16)
                    .Done());
  }
  // Type 16, Physical Memory Array (23 bytes), one per socket, each followed
  // by its Type 17 Memory Devices (40 bytes), as firmware lays them out.
  const uint16_t deviceCounts[] = {4, 2};
  struct Dimm {
    uint16_t array;
    const char *locator;
    uint16_t sizeMiB;  // 0: empty; 0x7FFF: see extendedMiB
    uint32_t extendedMiB;
    const char *maker;
    const char *serial;
    const char *part;
  };
  const Dimm dimms[] = {
      {0x1000, "DIMM 1", 8192, 0, "Emulated Memory", "1A2B3C4D", "EM5-8G4800S"},
      {0x1000, "DIMM 2", 0, 0, "", "", ""},
      {0x1000, "DIMM 3", 16384, 0, "Emulated Memory", "5E6F7A8B", "EM5-16G4800S"},
      {0x1000, "DIMM 4", 0x7FFF, 32768, "Emulated Memory", "9C0D1E2F", "EM5-32G4800S"},
      {0x1001, "DIMM 5", 8192, 0, "Emulated Memory", "3A4B5C6D", "EM5-8G4800S"},
      {0x1001, "DIMM 6", 8192, 0, "Emulated Memory", "7E8F9A0B", "EM5-8G4800S"},
  };
  uint16_t handle = 0x1100;
  for (uint16_t a = 0; a < 2; ++a) {
    const uint16_t arrayHandle = static_cast<uint16_t>(0x1000 + a);
    r.push_back(Record(16, arrayHandle)
                    .Byte(3)                  // system board
                    .Byte(3)                  // system memory
                    .Byte(3)                  // no error correction
                    .Dword(64 * 1024 * 1024)  // 64 GiB in KiB
                    .Word(0xFFFE)
                    .Word(deviceCounts[a])
                    .Qword(0)
                    .Done());
    for (const Dimm &d : dimms) {
      if (d.array != arrayHandle) continue;
      bool empty = d.sizeMiB == 0;
      r.push_back(Record(17, handle++)
                      .Word(d.array)
                      .Word(0xFFFE)
                      .Word(empty ? 0xFFFF : 64)
                      .Word(empty ? 0xFFFF : 64)
                      .Word(d.sizeMiB)
                      .Byte(0x0D)  // SODIMM
                      .Byte(0)
                      .String(d.locator)
                      .String(d.array == 0x1000 ? "BANK 0" : "BANK 1")
                      .Byte(empty ? 0x02 : 0x22)  // unknown / DDR5
                      .Word(empty ? 0x0004 : 0x0080)
                      .Word(empty ? 0 : 4800)
                      .String(empty ? "NO DIMM" : d.maker)
                      .String(empty ? "NO DIMM" : d.serial)
                      .String(empty ? "NO DIMM" : "")
                      .String(empty ? "NO DIMM" : d.part)
                      .Byte(empty ? 0 : 1)
                      .Dword(d.extendedMiB)
                      .Word(empty ? 0 : 4800)
                      .Word(empty ? 0 : 1100)
                      .Word(empty ? 0 : 1100)
                      .Word(empty ? 0 : 1100)
                      .Done());
    }
  }
  // Type 19, Memory Array Mapped Address (31 bytes): all 72 GiB.
  r.push_back(Record(19, 0x1300).Dword(0).Dword(72u * 1024 * 1024 - 1).Word(0x1000).Byte(6).Qword(0).Qword(0).Done());
  // Type 22, Portable Battery (26 bytes): primary and secondary.
  struct Battery {
    const char *location;
    uint16_t serial;
    uint16_t date;
    uint16_t capacity;  // mWh / 10 with multiplier 10
  };
  const Battery batteries[] = {
      {"Primary", 41873, kBatteryDate(2024, 11, 5), 8300},
      {"Secondary", 7265, kBatteryDate(2025, 1, 22), 4800},
  };
  handle = 0x1600;
  for (const Battery &b : batteries) {
    r.push_back(Record(22, handle++)
                    .String(b.location)
                    .String("Emulated Power")
                    .String("")
                    .String("")
                    .String("RB06XL")
                    .Byte(0x02)  // unknown: see SBDS chemistry
                    .Word(b.capacity)
                    .Word(11550)
                    .String("1.1")
                    .Byte(1)
                    .Word(b.serial)
                    .Word(b.date)
                    .String("LION")
                    .Byte(1)
                    .Dword(0)
                    .Done());
  }
  return r;
}

std::vector<uint8_t> Ucs2Field(const std::u16string &text, size_t size) {
  std::vector<uint8_t> out(size, 0);
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
    out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return out;
}

void PutUcs2(std::vector<uint8_t> &data, size_t offset, const std::u16string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    data[offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    data[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
}

constexpr uint32_t kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

// The feature byte and build ID the default machine left the factory with.
const char16_t kDefaultFeatureByte[] = u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F";
const char16_t kDefaultBuildId[] = u"RW16G2-2025.03-A01";

PlatformProfile DefaultProfile() {
  PlatformProfile p;
  p.name = "Reference mobile workstation (built in)";
  p.smbios = Smbios();
  // Family 6, model 0x9A, stepping 3, as the Processor ID of the type 4 records.
  p.processor.cpuid1 = {0x000906A3, 0x00100800, 0x7FFAFBFF, 0xBFEBFBFF};
  p.processor.microcodeRevision = 0x0000042C;

  const platform::PlatformConfig &config = platform::kDefaultPlatformConfig;
  std::memcpy(p.featureRecord.data(), config.FeatureRecord, p.featureRecord.size());
  p.machineDataGate = config.MachineDataGate;
  p.platformQueryAnswers = {config.Smm.PlatformQueryAnswers[0], config.Smm.PlatformQueryAnswers[1]};
  p.commFreeRegions = config.Smm.FreeRegionCount;
  p.commRegionPages = config.Smm.RegionPages;

  // The varstores of the forms join with AddFormDefaults (form_defaults.h).

  auto put = [&](std::u16string name, const EFI_GUID &guid, std::vector<uint8_t> data) {
    for (ProfileVariable &v : p.variables) {
      if (v.name == name && GuidEquals(v.guid, guid)) {
        v.data = std::move(data);
        return;
      }
    }
    p.variables.push_back({std::move(name), guid, kNonVolatile, std::move(data)});
  };
  put(u"FactoryConfig", platform::kFactoryVariableGuid, Ucs2Field(kDefaultFeatureByte, platform::kFactoryConfigSize));
  put(u"BuildId", platform::kFactoryVariableGuid, Ucs2Field(kDefaultBuildId, platform::kBuildIdSize));

  std::vector<uint8_t> mud(390, 0);
  PutUcs2(mud, 0, u"RWS2407Q01");
  PutUcs2(mud, 66, u"RW16G2-US-01");
  PutUcs2(mud, 164, u"Reference Workstations");
  PutUcs2(mud, 262, u"PKDCV0FBTQ51HZ");
  PutUcs2(mud, 292, u"Reference Mobile Workstation 16 G2");
  put(u"VO_MUD", platform::kFactoryVariableGuid, mud);

  std::vector<uint8_t> tags(324, 0);
  PutUcs2(tags, 0, u"ASSET-000417");
  put(u"VO_TAGS", kSetupVariableGuid, tags);

  const char bornOn[] = "20241118";
  put(u"BornOnDate", kTheftRecoveryVariableGuid, std::vector<uint8_t>(bornOn, bornOn + 8));

  // The machine has audio (VO_AudioAlert byte 1), so "Audio Alerts During
  // Boot" is shown; the box itself (byte 0) starts off.
  put(u"VO_AudioAlert", kSetupVariableGuid, {0, 1});

  // A TPM the platform simulates (platform_devices.h).
  put(u"DeviceTpm", platform::kPlatformStateGuid, {1});

  // The diagnostics lie beside the Setup driver, the update application in
  // a second volume.
  p.firmwareFiles = {{kSystemDiagnosticsFileGuid, "driver", "diagnostics"},
                     {kLocalMediaUpdateFileGuid, "second", "update"}};
  p.graphicsModes = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
  p.graphicsMode = 2;
  // A system drive with drive passwords and a second one without them.
  DriveProfile system;
  system.model = "SATA SSD 512GB";
  system.securitySupported = true;
  DriveProfile second;
  second.model = "NVMe SSD 256GB";
  p.drives = {system, second};
  return p;
}

}  // namespace host
