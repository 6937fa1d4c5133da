// The boot settings mirrored into the second CMOS bank: the fast-boot bit
// of byte 0xEB and the option-ROM management request in 0xEC to 0xEE. No
// test here sees a write to any other byte of the bank.
#include "driver/launch/cmos_handlers.h"
#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/hii/browser_data.h"
#include "platform/host/cmos/cmos_bank.h"
#include "tests/driver/launch/launch_fixture.h"
#include "uefi/platform/setup_exit_protocol.h"

namespace {

// Runs the fast-boot, option-ROM policy and option-ROM management handlers on a host machine and
// checks the CMOS bytes they leave behind. A test plants a starting byte with SetByte, which does
// not count as a write, triggers a handler through Run or by opening a form, then compares the
// byte and the write log. The fast-boot handler reads the browser's pending data, so a form must
// be open before it can succeed. TearDown checks the write log again after every test.
constexpr EFI_GUID kSetupGuid = host::kSetupVariableGuid;
constexpr EFI_FORM_ID kBootOptionsForm = 0x2;

class Cmos : public LaunchTest {
 protected:
  // The log is read before the base class tears the machine down. Only writes since the last
  // ClearWrites are seen, so a test that clears the log drops the earlier ones from this check.
  void TearDown() override {
    for (const host::CmosBank::Write &w : Bank().Writes()) {
      EXPECT_TRUE(w.index >= 0xEB && w.index <= 0xEE) << "write to CMOS " << int(w.index);
    }
    LaunchTest::TearDown();
  }
  host::CmosBank &Bank() { return host::SecondCmosBank(Machine()); }
  // VO_BootOptions with byte 2 (Fast Boot) set to the value, before the driver starts.
  void SetFastBootVariable(UINT8 value) {
    // An existing variable keeps its other bytes and its size; without one, six zero bytes are
    // stored. An existing value must hold at least three bytes, because byte 2 is set without a
    // size check.
    auto bytes = GetVariable(u"VO_BootOptions", kSetupGuid);
    std::vector<UINT8> data = bytes ? *bytes : std::vector<UINT8>(6, 0);
    data[2] = value;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", kSetupGuid, kNvBsRt, data));
  }
  void OpenBootOptions() {
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), nullptr, kBootOptionsForm));
  }
  // The status is dropped: the result is null when no such protocol is installed, so callers must
  // test it.
  SetupExitProtocol *Exit() {
    VOID *protocol = nullptr;
    BootServices()->LocateProtocol(&kSetupExitProtocolGuid, nullptr, &protocol);
    return static_cast<SetupExitProtocol *>(protocol);
  }
};

// One row: with the pending value given, CMOS 0xEB must go from before to after.
struct FastBootCase {
  UINT8 pending;  // VO_BootOptions byte 2
  UINT8 before;   // CMOS 0xEB
  UINT8 after;
};

class FastBootMirror : public Cmos, public ::testing::WithParamInterface<FastBootCase> {};

// Opening the form calls the handler back (FORM_OPEN, RETRIEVE): the bit
// follows the pending value; bits 1 to 7 stay.
TEST_P(FastBootMirror, OnlyTheValueOneSetsBitZero) {
  SetFastBootVariable(GetParam().pending);
  Bank().SetByte(0xEB, GetParam().before);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  OpenBootOptions();
  EXPECT_EQ(GetParam().after, Bank().Byte(0xEB));
  // A write is expected even when the bit is already right, as in the row that starts and ends at
  // 0x5A.
  EXPECT_FALSE(Bank().Writes().empty());
  Browser().Exit();
}

// Pending 1 turns 0xA6 into 0xA7 and pending 0 turns 0xFF into 0xFE. The values 2 and 0xFF are
// nonzero but still clear the bit, so 0x81 becomes 0x80: the handler compares with 1 and does not
// test for nonzero.
INSTANTIATE_TEST_SUITE_P(Values, FastBootMirror,
                         ::testing::Values(FastBootCase{1, 0x00, 0x01}, FastBootCase{1, 0xA6, 0xA7},
                                           FastBootCase{0, 0xFF, 0xFE}, FastBootCase{0, 0x5A, 0x5A},
                                           FastBootCase{2, 0x01, 0x00}, FastBootCase{0xFF, 0x81, 0x80}));

// The checkbox is grayed on this machine until Setup is unlocked, so the
// pending value is changed as a callback would change it.
TEST_F(Cmos, FastBootFollowsThePendingValueAtEachCallback) {
  SetFastBootVariable(0);
  Bank().SetByte(0xEB, 0x6C);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  OpenBootOptions();
  // Changes only the browser's copy, not the stored variable, and needs the form open because the
  // pending data is dereferenced unchecked. A failed ASSERT in here leaves the lambda only; the
  // test goes on.
  auto setPending = [&](UINT8 value) {
    std::vector<UINT8> data = *Browser().PendingData("VO_BootOptions");
    data[2] = value;
    ASSERT_TRUE(SetBrowserVarstore(&SetupVariableGuid, u"VO_BootOptions", data.size(), data.data()));
  };
  setPending(1);
  EXPECT_EQ(EFI_SUCCESS, Run(FastBootHandler, question_id::kFastBoot, EFI_BROWSER_ACTION_CHANGED));
  EXPECT_EQ(0x6D, Bank().Byte(0xEB));
  setPending(0);
  EXPECT_EQ(EFI_SUCCESS, Run(FastBootHandler, question_id::kFastBoot, EFI_BROWSER_ACTION_CHANGING));
  EXPECT_EQ(0x6C, Bank().Byte(0xEB));
  setPending(1);
  EXPECT_EQ(EFI_SUCCESS, Run(FastBootHandler, question_id::kFastBoot, EFI_BROWSER_ACTION_CHANGED));
  // Leaving without saving does not put the flag back.
  Browser().Exit();
  EXPECT_EQ(0x6D, Bank().Byte(0xEB));
  // The stored variable still holds 0 while the CMOS bit is set, so the two can disagree after an
  // exit without saving.
  EXPECT_EQ(0, (*GetVariable(u"VO_BootOptions", kSetupGuid))[2]);
}

TEST_F(Cmos, FastBootUnderAllocationFailuresWritesTheBitOrNothing) {
  SetFastBootVariable(1);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  OpenBootOptions();
  // Each round starts again from 0x10 with an empty log, so a result cannot come from an earlier
  // round. Success must give 0x11; a failed allocation must come back as EFI_NOT_FOUND with no
  // write, and neither path may leak a block.
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    Bank().SetByte(0xEB, 0x10);
    Bank().ClearWrites();
    size_t live = Pool().LiveBlocks();
    EFI_STATUS status = Run(FastBootHandler, question_id::kFastBoot, EFI_BROWSER_ACTION_CHANGED);
    EXPECT_EQ(Pool().LiveBlocks(), live) << nth;
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(0x11, Bank().Byte(0xEB)) << nth;
    } else {
      EXPECT_EQ(EFI_NOT_FOUND, status) << nth;
      EXPECT_TRUE(Bank().Writes().empty()) << nth;
    }
  });
  // With no hits the sweep would have failed no allocation and proved nothing.
  EXPECT_GT(hits, 0u);
  Browser().Exit();
}

// F9: the checkbox takes its default from the forms (cleared), not the
// value it had; the handler leaves the default to the browser.
TEST_F(Cmos, LoadingDefaultsResetsFastBoot) {
  SetFastBootVariable(1);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  OpenBootOptions();
  UINT64 value = 0;
  ASSERT_TRUE(Browser().QuestionValue(question_id::kFastBoot, value));
  // The value must be 1 first, or the 0 after loading defaults would show no change.
  ASSERT_EQ(1u, value);
  ASSERT_EQ(EFI_SUCCESS, Browser().LoadDefaults());
  ASSERT_TRUE(Browser().QuestionValue(question_id::kFastBoot, value));
  EXPECT_EQ(0u, value);
  Browser().Exit();
}

TEST_F(Cmos, FastBootWithoutBrowserDataWritesNothing) {
  Bank().SetByte(0xEB, 0x01);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // No form was opened, so there is no pending value to mirror and the planted 0x01 must stay.
  EXPECT_EQ(EFI_NOT_FOUND, Run(FastBootHandler, question_id::kFastBoot, EFI_BROWSER_ACTION_CHANGED));
  EXPECT_TRUE(Bank().Writes().empty());
  EXPECT_EQ(0x01, Bank().Byte(0xEB));
}

TEST_F(Cmos, LaunchPolicyClearsOnlyTheFastBootBitWhateverTheAction) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  for (EFI_BROWSER_ACTION action : {EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED,
                                    EFI_BROWSER_ACTION_FORM_OPEN, EFI_BROWSER_ACTION_RETRIEVE}) {
    Bank().SetByte(0xEB, 0xFF);
    EXPECT_EQ(EFI_SUCCESS, Run(OptionRomPolicyHandler, question_id::kOptionRomPolicy, action));
    EXPECT_EQ(0xFE, Bank().Byte(0xEB)) << action;
  }
  // One write for each of the four actions; the SetByte calls in the loop are not counted.
  EXPECT_EQ(4u, Bank().Writes().size());
}

TEST_F(Cmos, HandlersRefuseOtherQuestionsWithoutSideEffect) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  struct Call {
    QuestionHandler handler;
    EFI_QUESTION_ID id;
  };
  // Each handler gets a question id that is not its own, then a null argument passed directly
  // instead of through Run.
  for (Call c :
       {Call{OptionRomPolicyHandler, question_id::kFastBoot}, Call{FastBootHandler, question_id::kOptionRomPolicy},
        Call{OptionRomManagementHandler, question_id::kSaveChanges}}) {
    EXPECT_EQ(EFI_INVALID_PARAMETER, Run(c.handler, c.id));
    EXPECT_EQ(EFI_INVALID_PARAMETER, c.handler(nullptr));
  }
  EXPECT_TRUE(Bank().Writes().empty());
  EXPECT_EQ(0u, Machine().ResetCount());
}

TEST_F(Cmos, OptionRomManagementWritesTheRequestThenRestartsCold) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // Nonzero bytes are planted so that the zeros checked below can only come from the handler.
  Bank().SetByte(0xEC, 0x77);
  Bank().SetByte(0xEE, 0x77);
  EXPECT_TRUE(RunUntilReset([&] { Run(OptionRomManagementHandler, question_id::kOptionRomManagement); }));
  // The order is part of the check: 0xED first, then 0xEC and 0xEE, all before the reset ends the
  // call.
  ASSERT_EQ(3u, Bank().Writes().size());
  EXPECT_EQ(0xED, Bank().Writes()[0].index);
  EXPECT_EQ(13, Bank().Writes()[0].value);
  EXPECT_EQ(0xEC, Bank().Writes()[1].index);
  EXPECT_EQ(0xEE, Bank().Writes()[2].index);
  EXPECT_EQ(13, Bank().Byte(0xED));
  EXPECT_EQ(0, Bank().Byte(0xEC));
  EXPECT_EQ(0, Bank().Byte(0xEE));
  EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
  EXPECT_EQ(EFI_SUCCESS, Machine().LastReset().status);
  EXPECT_TRUE(Machine().LastReset().data.empty());
}

// Stands in for the protocol's PrepareOptionRomManagement and refuses, which must stop the handler
// before it writes or resets.
BOOLEAN EFIAPI Decline() { return FALSE; }

TEST_F(Cmos, OptionRomManagementStaysWhenDeclinedAbsentOrNotSelected) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // Opening the form calls back too: nothing happens until the entry is chosen.
  ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kUefiDriversFormsetGuid)));
  Browser().Exit();

  SetupExitProtocol *exit = Exit();
  ASSERT_NE(nullptr, exit);
  exit->PrepareOptionRomManagement = Decline;
  EXPECT_FALSE(RunUntilReset(
      [&] { EXPECT_EQ(EFI_SUCCESS, Run(OptionRomManagementHandler, question_id::kOptionRomManagement)); }));

  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateHandleBuffer(ByProtocol, &kSetupExitProtocolGuid, nullptr, &count, &handles));
  for (UINTN i = 0; i < count; ++i) {
    // Uninstalling needs the same interface pointer that was installed, so this works only while
    // every handle found carries the instance Exit returned.
    ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handles[i], &kSetupExitProtocolGuid, exit));
  }
  BootServices()->FreePool(handles);
  EXPECT_FALSE(RunUntilReset(
      [&] { EXPECT_EQ(EFI_SUCCESS, Run(OptionRomManagementHandler, question_id::kOptionRomManagement)); }));

  // The log is not cleared in between, so this covers all three situations: form opened, request
  // declined and protocol absent.
  EXPECT_TRUE(Bank().Writes().empty());
  EXPECT_EQ(0u, Machine().ResetCount());
}

TEST_F(Cmos, TheBankOutlivesResetsAndPowerLoss) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  Bank().SetByte(0xEB, 0x40);
  // The policy handler runs once before the restarts; 0x41 is then planted with bit 0 set, so a
  // later clearing would show.
  EXPECT_EQ(EFI_SUCCESS, Run(OptionRomPolicyHandler, question_id::kOptionRomPolicy));
  Bank().SetByte(0xEB, 0x41);
  Reboot();
  EXPECT_EQ(0x41, Bank().Byte(0xEB));
  PowerCycle();
  EXPECT_EQ(0x41, Bank().Byte(0xEB));
  // Only the low seven bits select a byte: 0xEB & 0x7F is 0x6B, so both indexes reach the same
  // one.
  EXPECT_EQ(0x41, Bank().Byte(0x6B)) << "seven index bits";
}

}  // namespace
