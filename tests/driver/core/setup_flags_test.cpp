// The start-up flag variables on the host platform.
#include <vector>

#include "driver/content/setup_variables.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/platform_feature_protocol.h"

namespace {

// Starts the driver on a host machine and compares the variables it leaves at start-up with
// expected bytes. SetupFlagsTest gives the machine a profile with recognisable values, while
// NoFeaturesTest takes the feature protocol away before the driver is started. A test therefore
// has to arrange its input first, then call StartDriver, then read the result back; a later change
// to the input shows only after a restart or the end-of-DXE signal.
std::vector<UINT8> Bytes(std::initializer_list<int> values) {
  std::vector<UINT8> out;
  for (int v : values) out.push_back(static_cast<UINT8>(v));
  return out;
}

class SetupFlagsTest : public SetupTest {
 protected:
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = host::DefaultProfile();
    // Position i holds 0x40 + i, so the record bytes the map uses differ from one another and from
    // 0, and a byte copied from the wrong position shows up.
    for (size_t i = 0; i < profile.featureRecord.size(); ++i) profile.featureRecord[i] = static_cast<UINT8>(0x40 + i);
    profile.platformQueryAnswers = {0x5A, 0};
    profile.machineDataGate = 1;
    return profile;
  }
};

TEST_F(SetupFlagsTest, PlatformSupportFollowsTheFeatureRecordMap) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  auto p = GetVariable(u"PlatformSupport", SetupVariableGuid);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(39u, p->size());
  // P byte <- R byte; 27 is the SMM answer; the rest stay 0.
  const int kFrom[39] = {6,  7,  -1, -1, -1, -1, -1, 8,  0,  1,  -1, 2,  3,  -1, 4,  5,  9,  10, 11, 12,
                         13, 14, 15, 16, 17, 18, 19, -2, 20, 21, 22, 23, -1, 25, 26, 27, 29, 30, 31};
  // Byte 0 comes from record byte 6 and must be 0x46; byte 2 has no source and must be 0; byte 27
  // must be 0x5A, the first query answer in the profile.
  for (int i = 0; i < 39; ++i) {
    int expected = kFrom[i] == -1 ? 0 : kFrom[i] == -2 ? 0x5A : 0x40 + kFrom[i];
    EXPECT_EQ(expected, (*p)[i]) << "byte " << i;
  }
}

TEST_F(SetupFlagsTest, FlagVariablesAreVolatileAndSetAsThePlatformSays) {
  // Ones are stored beforehand so that the zeros expected below prove the driver overwrites an
  // existing variable.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"MudAndSysIdsDisplay", SetupVariableGuid, kBsRt, {1, 1}));
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  UINT32 attributes = 0;
  EXPECT_EQ(Bytes({0, 0, 0, 0, 0}), GetVariable(u"SetupMiscMemFlags", SetupVariableGuid, &attributes));
  EXPECT_EQ(kBsRt, attributes);
  EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 1, 0}), GetVariable(u"SecurtiyMemFlags", SetupVariableGuid));
  EXPECT_EQ(Bytes({0, 0}), GetVariable(u"MudAndSysIdsDisplay", SetupVariableGuid));
  EXPECT_EQ(Bytes({0, 0, 0, 0}), GetVariable(u"RestoreApplyDisplay", SetupVariableGuid));
  EXPECT_EQ(Bytes({0, 0}), GetVariable(u"PwDisplay", SetupVariableGuid));
}

TEST_F(SetupFlagsTest, RaidModeOfHddOptionsShowsInSetupMemFlags) {
  auto hdd = GetVariable(u"HddOptions", SetupVariableGuid);
  // A first byte of 2 must give a last flag byte of 1, and 1 must give 0. With 2 first, the second
  // pass also sees the flag go back to 0.
  for (int first : {2, 1}) {
    // The profile creates HddOptions at the first boot; set its first byte.
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    auto data = GetVariable(u"HddOptions", SetupVariableGuid);
    ASSERT_TRUE(data.has_value());
    (*data)[0] = static_cast<UINT8>(first);
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"HddOptions", SetupVariableGuid, kNvBsRt, *data));
    // The driver had already started when the byte was changed, so a second start is needed. The
    // write is non-volatile to last until then.
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    EXPECT_EQ(Bytes({0, 0, 0, first == 2 ? 1 : 0}), GetVariable(u"SetupMemFlags", SetupVariableGuid));
    Reboot();
  }
}

TEST_F(SetupFlagsTest, EndOfDxeChangesOnlyBytes32And37) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  auto before = GetVariable(u"PlatformSupport", SetupVariableGuid);
  ASSERT_TRUE(before.has_value());
  Boot().SignalEndOfDxe();
  auto after = GetVariable(u"PlatformSupport", SetupVariableGuid);
  ASSERT_TRUE(after.has_value());
  for (int i = 0; i < 39; ++i) {
    // Byte 32 is 0 after start-up and must now be 0x58, from record byte 24. Byte 37 must be 0x5E,
    // from record byte 30.
    if (i == 32) {
      EXPECT_EQ(0x40 + 24, (*after)[i]);
    } else if (i == 37) {
      EXPECT_EQ(0x40 + 30, (*after)[i]);
    } else {
      EXPECT_EQ((*before)[i], (*after)[i]) << "byte " << i;
    }
  }
}

// Without the feature protocol PlatformSupport is all zero and no SMM query is
// needed for it.
class NoFeaturesTest : public SetupTest {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    SetupTest::PrepareMachine(machine);
    machine.AddSetupStep("drop-features", [](host::Boot &boot) {
      EFI_BOOT_SERVICES *bs = boot.BootServices();
      VOID *features = nullptr;
      if (bs->LocateProtocol(&kPlatformFeatureProtocolGuid, nullptr, &features) != EFI_SUCCESS) return;
      UINTN count = 0;
      EFI_HANDLE *handles = nullptr;
      if (bs->LocateHandleBuffer(ByProtocol, &kPlatformFeatureProtocolGuid, nullptr, &count, &handles) != EFI_SUCCESS) {
        return;
      }
      for (UINTN i = 0; i < count; ++i)
        bs->UninstallProtocolInterface(handles[i], &kPlatformFeatureProtocolGuid, features);
      bs->FreePool(handles);
    });
  }
};

TEST_F(NoFeaturesTest, PlatformSupportIsAllZero) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EXPECT_EQ(std::vector<UINT8>(39, 0), GetVariable(u"PlatformSupport", SetupVariableGuid));
  Boot().SignalEndOfDxe();  // nothing to refresh from
  EXPECT_EQ(std::vector<UINT8>(39, 0), GetVariable(u"PlatformSupport", SetupVariableGuid));
}

}  // namespace
