#include <vector>

#include "tests/support/host_fixture.h"
#include "uefi/protocol/loaded_image.h"

namespace {

constexpr EFI_GUID kTableGuid = {0x2c4f61a8, 0x93d7, 0x4e0b, {0xb1, 0x5a, 0x70, 0x2e, 0x9c, 0x48, 0x3d, 0x06}};

// Stands in for a driver: this test is about the boot, not about what the
// Setup driver needs around it.
EFI_STATUS EFIAPI EmptyEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return EFI_SUCCESS; }

class BootTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    machine.AddSetupStep("first", [this](host::Boot &) { order += "m"; });
  }
  std::string order;
};

TEST_F(BootTest, SetupStepsRunOnceBeforeTheDriver) {
  Boot().AddSetupStep([this](host::Boot &) { order += "b"; });
  ASSERT_EQ(EFI_SUCCESS, StartDriver(&EmptyEntry));
  // Each step has one letter, so a step repeated by this second request would make the string
  // longer than "mb".
  Boot().RunSetupSteps();
  EXPECT_EQ("mb", order);

  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(Boot().DriverImageHandle(), &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                        reinterpret_cast<VOID **>(&loaded)));
  EXPECT_EQ(SystemTable(), loaded->SystemTable);
  EXPECT_EQ(EfiBootServicesCode, loaded->ImageCodeType);

  Reboot();  // machine steps run again on every boot, boot steps do not
  Boot().RunSetupSteps();
  EXPECT_EQ("mbm", order);
}

TEST_F(BootTest, TablesCarrySignaturesAndCrcs) {
  EFI_SYSTEM_TABLE *st = SystemTable();
  EXPECT_EQ(EFI_SYSTEM_TABLE_SIGNATURE, st->Hdr.Signature);
  EXPECT_EQ(BootServices(), st->BootServices);
  EXPECT_EQ(RuntimeServices(), st->RuntimeServices);
  EXPECT_NE(nullptr, st->FirmwareVendor);
  EXPECT_NE(nullptr, st->ConOut);
  UINT32 crc = st->Hdr.CRC32, check = 0;
  // The stored CRC is computed with its own field taken as zero, so the field is cleared for the
  // sum and put back afterwards.
  st->Hdr.CRC32 = 0;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CalculateCrc32(st, sizeof(*st), &check));
  st->Hdr.CRC32 = crc;
  EXPECT_EQ(crc, check);

  int table = 0;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallConfigurationTable(&kTableGuid, &table));
  ASSERT_EQ(1u, st->NumberOfTableEntries);
  EXPECT_TRUE(GuidEquals(kTableGuid, st->ConfigurationTable[0].VendorGuid));
  EXPECT_EQ(&table, st->ConfigurationTable[0].VendorTable);
  // A null table pointer removes the entry for that GUID, so the count goes from 1 to 0 and a
  // second removal finds nothing.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallConfigurationTable(&kTableGuid, nullptr));
  EXPECT_EQ(0u, st->NumberOfTableEntries);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->InstallConfigurationTable(&kTableGuid, nullptr));
}

TEST_F(BootTest, ClockIsSettableAndChecked) {
  EFI_TIME time = {};
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->GetTime(&time, nullptr));
  time.Year = 2024, time.Month = 2, time.Day = 29;
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->SetTime(&time));
  EXPECT_EQ(29, Machine().Clock().Day);
  const EFI_TIME bad[] = {
      {2023, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0},   {2023, 13, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {2023, 1, 1, 24, 0, 0, 0, 0, 0, 0, 0},   {2023, 1, 1, 0, 0, 0, 0, 1000000000, 0, 0, 0},
      {2023, 1, 1, 0, 0, 0, 0, 0, 1441, 0, 0},
  };
  for (EFI_TIME t : bad) EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->SetTime(&t)) << t.Month << "/" << t.Day;
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->GetTime(nullptr, nullptr));
  Machine().SetClockFailure(EFI_DEVICE_ERROR);
  EXPECT_EQ(EFI_DEVICE_ERROR, RuntimeServices()->GetTime(&time, nullptr));
}

TEST_F(BootTest, ClockKeepsCountingFromTheTimeSetAcrossBootsAndPowerCycles) {
  // The fixture holds the host's time at 2026-01-01 12:00:00.
  EFI_TIME time = {};
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->GetTime(&time, nullptr));
  EXPECT_EQ((std::vector<int>{2026, 1, 1, 12, 0, 0}),
            (std::vector<int>{time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second}));
  EFI_TIME set = {2030, 12, 31, 23, 59, 30, 0, 0, 60, 1, 0};  // zone and daylight are kept too
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->SetTime(&set));
  Reboot();
  Machine().AdvanceHostTime(45);
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->GetTime(&time, nullptr));
  EXPECT_EQ((std::vector<int>{2031, 1, 1, 0, 0, 15, 60, 1}),
            (std::vector<int>{time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second, time.TimeZone,
                              time.Daylight}));
  // A new Machine from the NV file keeps the offset; the fixture holds its
  // host time at 12:00:00 again.
  PowerCycle();
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->GetTime(&time, nullptr));
  EXPECT_EQ((std::vector<int>{2030, 12, 31, 23, 59, 30}),
            (std::vector<int>{time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second}));
  // The offset is non-volatile and not visible to an operating system.
  UINT32 attributes = 0;
  ASSERT_TRUE(GetVariable(u"RtcOffset", host::kRtcVariableGuid, &attributes));
  EXPECT_EQ(kNvBs, attributes);
}

}  // namespace
