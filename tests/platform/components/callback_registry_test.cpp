#include "platform/components/callback_registry/callback_registry.h"

#include <vector>

#include "tests/support/host_fixture.h"

namespace {

// Handlers that only record that they ran.
std::vector<int> gRan;
// clang-format off
EFI_STATUS EFIAPI H1(HandlerArgs *) { gRan.push_back(1); return EFI_SUCCESS; }
EFI_STATUS EFIAPI H2(HandlerArgs *) { gRan.push_back(2); return EFI_SUCCESS; }
EFI_STATUS EFIAPI H3(HandlerArgs *) { gRan.push_back(3); return EFI_SUCCESS; }
// clang-format on

class CallbackRegistryTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, platform::InstallCallbackRegistry(SystemTable()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr, &p));
    registry = static_cast<CallbackRegistryProtocol *>(p);
  }

  struct Step {
    EFI_STATUS status;
    QuestionHandler handler;
  };
  // The answers of consecutive lookups of one id.
  std::vector<Step> Lookups(UINTN id, size_t count) {
    std::vector<Step> steps;
    for (size_t i = 0; i < count; ++i) {
      // Starts as a non-null marker, so a nullptr after a failed lookup shows that the registry
      // cleared the output.
      QuestionHandler h = reinterpret_cast<QuestionHandler>(1);
      EFI_STATUS s = registry->FindQuestionHandler(id, &h);
      steps.push_back({s, h});
    }
    return steps;
  }

  CallbackRegistryProtocol *registry = nullptr;
};

void ExpectSteps(const std::vector<std::pair<EFI_STATUS, QuestionHandler>> &want,
                 const std::vector<std::pair<EFI_STATUS, QuestionHandler>> &got) {
  // A size mismatch returns from this helper before the loop can index past the shorter list; the
  // calling test itself goes on.
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].first, got[i].first) << "lookup " << i;
    EXPECT_EQ(want[i].second, got[i].second) << "lookup " << i;
  }
}

TEST_F(CallbackRegistryTest, ReturnsSeveralHandlersInOrderThroughVolumeFull) {
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1007, H1));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x2000, H2));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1007, H2));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1007, H3));

  // Two rounds over 0x1007: each ends with EFI_SUCCESS and the next starts over.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<EFI_STATUS, QuestionHandler>> got;
    for (const Step &s : Lookups(0x1007, 3)) got.push_back({s.status, s.handler});
    ExpectSteps({{EFI_VOLUME_FULL, H1}, {EFI_VOLUME_FULL, H2}, {EFI_SUCCESS, H3}}, got);
  }
  struct Case {
    UINTN id;
    EFI_STATUS status;
    QuestionHandler handler;
  } cases[] = {
      {0x2000, EFI_SUCCESS, H2},          // the only handler of its id
      {0x3003, EFI_NOT_FOUND, nullptr},   // nobody registered it
      {0x11007, EFI_NOT_FOUND, nullptr},  // ids are compared in full
  };
  for (const Case &c : cases) {
    Step s = Lookups(c.id, 1)[0];
    EXPECT_EQ(c.status, s.status) << std::hex << c.id;
    EXPECT_EQ(c.handler, s.handler) << std::hex << c.id;
  }
}

TEST_F(CallbackRegistryTest, DriverLoopRunsEveryHandlerOnce) {
  for (QuestionHandler h : {H1, H2, H3}) ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x3002, h));
  // The record is a global shared by the tests, so it is emptied before the runs are counted.
  gRan.clear();
  // The dispatch loop a caller runs: call while the lookup says more follow.
  EFI_STATUS lookup;
  do {
    QuestionHandler h = nullptr;
    lookup = registry->FindQuestionHandler(0x3002, &h);
    // On any other status h may be null, so it is not called, and the loop ends too.
    if (lookup == EFI_SUCCESS || lookup == EFI_VOLUME_FULL) h(nullptr);
  } while (lookup == EFI_VOLUME_FULL);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), gRan);
}

TEST_F(CallbackRegistryTest, LookupOfAnotherIdKeepsThePosition) {
  for (QuestionHandler h : {H1, H2, H3}) ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1001, h));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1002, H1));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1002, H2));

  // One lookup leaves 0x1001 standing before H2, with two handlers still to come.
  EXPECT_EQ(H1, Lookups(0x1001, 1)[0].handler);
  // A handler of 0x1001 triggers a full lookup of 0x1002 ...
  std::vector<Step> inner = Lookups(0x1002, 2);
  EXPECT_EQ(EFI_VOLUME_FULL, inner[0].status);
  EXPECT_EQ(EFI_SUCCESS, inner[1].status);
  // ... and 0x1001 goes on where it stood.
  std::vector<Step> rest = Lookups(0x1001, 2);
  EXPECT_EQ(H2, rest[0].handler);
  EXPECT_EQ(EFI_VOLUME_FULL, rest[0].status);
  EXPECT_EQ(H3, rest[1].handler);
  EXPECT_EQ(EFI_SUCCESS, rest[1].status);
}

TEST_F(CallbackRegistryTest, UnregisterDuringALookupKeepsItsPlace) {
  for (QuestionHandler h : {H1, H2, H3}) ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x2027, h));
  EXPECT_EQ(H1, Lookups(0x2027, 1)[0].handler);
  // H1 was already handed out, so its removal moves the rest forward by one. A position held as a
  // plain index of 1 would now point at H3 and skip H2.
  EXPECT_EQ(EFI_SUCCESS, registry->UnregisterQuestionHandler(0x2027, H1));
  std::vector<Step> rest = Lookups(0x2027, 2);
  EXPECT_EQ(H2, rest[0].handler);
  EXPECT_EQ(H3, rest[1].handler);
  EXPECT_EQ(EFI_SUCCESS, rest[1].status);
  EXPECT_EQ(EFI_NOT_FOUND, registry->UnregisterQuestionHandler(0x2027, H1));
}

TEST_F(CallbackRegistryTest, RefusesBadRegistrationsAndGrowsPastItsFirstBlock) {
  EXPECT_EQ(EFI_INVALID_PARAMETER, registry->RegisterQuestionHandler(0x1001, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, registry->FindQuestionHandler(0x1001, nullptr));
  ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(0x1001, H1));
  // Only the same handler under the same id counts as a duplicate.
  EXPECT_EQ(EFI_ALREADY_STARTED, registry->RegisterQuestionHandler(0x1001, H1));

  // The ids run from 0x5000 to 0x5063; the first and the last entry are then looked up to show
  // that growing kept the old ones and stored the new.
  for (UINTN id = 0x5000; id < 0x5000 + 100; ++id) ASSERT_EQ(EFI_SUCCESS, registry->RegisterQuestionHandler(id, H2));
  EXPECT_EQ(H1, Lookups(0x1001, 1)[0].handler);
  EXPECT_EQ(H2, Lookups(0x5000 + 99, 1)[0].handler);

  // From here each allocation fails, so registrations succeed only while there is room left. The
  // bound of 0x7000 ends the loop if the registry never asks for more.
  Pool().FailAllocationsFrom(1);
  UINTN id = 0x6000;
  EFI_STATUS s = EFI_SUCCESS;
  while (s == EFI_SUCCESS && id < 0x7000) s = registry->RegisterQuestionHandler(id++, H3);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, s);
  Pool().ClearFailures();
  EXPECT_EQ(H1, Lookups(0x1001, 1)[0].handler);  // nothing lost
}

TEST_F(CallbackRegistryTest, InstallFailureLeavesNothingBehind) {
  // SetUp has already installed a registry, so this count includes its blocks and the failed
  // second install must return to exactly that number.
  size_t before = Pool().LiveBlocks();
  Pool().FailAllocation(1);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, platform::InstallCallbackRegistry(SystemTable()));
  EXPECT_EQ(before, Pool().LiveBlocks());
}

}  // namespace
