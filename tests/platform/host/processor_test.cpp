// The host's processor: CPUID leaf 1 and register 0x8B from the profile.
#include "driver/arch/cpu.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/host_fixture.h"

namespace {

class ProcessorTest : public HostTest {
 protected:
  // The fixture calls this before the boot exists, so the profile is added to the machine and
  // takes effect when the set-up steps run. The four register values differ, so a mix-up would
  // show.
  void PrepareMachine(host::Machine &machine) override {
    host::PlatformProfile profile;
    profile.processor.cpuid1 = {0x000A0671, 0x11, 0x22, 0x33};
    profile.processor.microcodeRevision = 0x5E;
    host::AddPlatformSetup(machine, profile);
  }
};

TEST_F(ProcessorTest, AnswersFromTheProfile) {
  Boot().RunSetupSteps();
  UINT32 eax = 0, ebx = 0, ecx = 0, edx = 0;
  CpuId(1, &eax, &ebx, &ecx, &edx);
  EXPECT_EQ(0x000A0671u, eax);
  EXPECT_EQ(0x11u, ebx);
  EXPECT_EQ(0x22u, ecx);
  EXPECT_EQ(0x33u, edx);
  CpuId(1, nullptr, nullptr, nullptr, nullptr);
  // A leaf the profile does not describe reads as 0; eax still held leaf 1's value before this
  // call.
  CpuId(0x8000, &eax, nullptr, nullptr, nullptr);
  EXPECT_EQ(0u, eax);

  // As the firmware left it, then cleared, then reloaded by CPUID leaf 1.
  EXPECT_EQ(0x5EULL << 32, ReadMsr(kMsrBiosSignId));
  WriteMsr(kMsrBiosSignId, 0);
  EXPECT_EQ(0u, ReadMsr(kMsrBiosSignId));
  CpuId(1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(0x5EULL << 32, ReadMsr(kMsrBiosSignId));
}

TEST_F(ProcessorTest, OtherRegistersAreNotEmulated) {
  EXPECT_EQ(0u, ReadMsr(0x10));
  // An unknown register reads as 0 and is recorded as an error, which would fail the test if left
  // uncleared.
  ASSERT_EQ(1u, Boot().Errors().size());
  Boot().ClearErrors();
}

}  // namespace
