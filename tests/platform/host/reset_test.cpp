#include "platform/host/reset.h"
#include "tests/support/host_fixture.h"

// Built with the driver's freestanding flags (see tests.cmake): a caller in
// the UEFI calling convention, without exceptions, that ResetSystem or Exit
// must leave for good.
extern "C" EFI_STATUS EFIAPI DriverFrameReset(EFI_SYSTEM_TABLE *SystemTable, volatile UINT32 *Reached);
extern "C" EFI_STATUS EFIAPI DriverFrameEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
extern "C" volatile UINT32 gDriverFrameAfterExit;

namespace {

constexpr EFI_GUID kGuid = {0x55d2a3b1, 0x7c0e, 0x4f2a, {0x91, 0x6b, 0x0d, 0x3e, 0x5f, 0x72, 0x8a, 0x14}};

class Reset : public HostTest {};

TEST_F(Reset, ResetSystemUnwindsThroughADriverFrameAndEndsTheBoot) {
  volatile UINT32 reached = 0;
  // Values live across the call in registers the UEFI convention preserves.
  volatile double kept = 2.5;
  std::string text = "intact";
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Volatile", kGuid, kBs, {1}));
  bool wasReset = RunUntilReset([&] { DriverFrameReset(SystemTable(), &reached); });
  EXPECT_TRUE(wasReset);
  EXPECT_EQ(0u, reached);
  EXPECT_EQ(2.5, kept);
  EXPECT_EQ("intact", text);
  EXPECT_TRUE(Boot().WasReset());
  EXPECT_EQ(1u, Machine().ResetCount());
  EXPECT_EQ(EfiResetWarm, Machine().LastReset().type);
  EXPECT_EQ(EFI_SUCCESS, Machine().LastReset().status);
  // The reset data is the UTF-16 string "OK" with its terminator, low byte first: three
  // characters, six bytes.
  EXPECT_EQ((std::vector<UINT8>{'O', 0, 'K', 0, 0, 0}), Machine().LastReset().data);

  // The variable was stored without the non-volatile attribute, so a new boot on the same machine
  // must not have it.
  Reboot();
  EXPECT_FALSE(GetVariable(u"Volatile", kGuid));
  EXPECT_FALSE(RunUntilReset([] {}));
}

TEST_F(Reset, ExitLeavesTheImageForStartImage) {
  gDriverFrameAfterExit = 0;
  EXPECT_EQ(EFI_ABORTED, StartDriver(&DriverFrameEntry));
  EXPECT_EQ(0u, gDriverFrameAfterExit);
  // An image that fails is unloaded.
  VOID *loaded = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->HandleProtocol(Boot().DriverImageHandle(), &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded));
}

}  // namespace

namespace {

constexpr EFI_GUID kWatched = {0x55d2a3b1, 0x7c0e, 0x4f2a, {0x91, 0x6b, 0x0d, 0x3e, 0x5f, 0x72, 0x8a, 0x15}};

struct ResetContext {
  EFI_SYSTEM_TABLE *st;
  // Both events share one context, so this counts the runs of either.
  int runs = 0;
};

VOID EFIAPI ResetFromNotify(EFI_EVENT, VOID *context) {
  auto *c = static_cast<ResetContext *>(context);
  // Counts before the reset, because ResetSystem does not return. A second run would just raise
  // the count to 2, which the test would then see.
  if (++c->runs == 1) c->st->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

class ResetInNotify : public HostTest {};

TEST_F(ResetInNotify, NothingRunsWhileAResetUnwinds) {
  ResetContext context{SystemTable()};
  EFI_EVENT first = nullptr, second = nullptr;
  VOID *key1 = nullptr, *key2 = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &ResetFromNotify, &context, &first));
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &ResetFromNotify, &context, &second));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->RegisterProtocolNotify(&kWatched, first, &key1));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->RegisterProtocolNotify(&kWatched, second, &key2));
  int interface = 0;
  EFI_HANDLE handle = nullptr;
  EXPECT_TRUE(RunUntilReset(
      [&] { BootServices()->InstallProtocolInterface(&handle, &kWatched, EFI_NATIVE_INTERFACE, &interface); }));
  EXPECT_EQ(1, context.runs);
  EXPECT_EQ(TPL_APPLICATION, Boot().Events().CurrentTpl());
  EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
}

}  // namespace
