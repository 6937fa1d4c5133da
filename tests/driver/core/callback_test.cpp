// Callback dispatch through the platform's callback registry.
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/question_table.h"
#include "platform/components/dialog/setup_dialog.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/setup_dialog_protocol.h"

namespace {

// Ids in the order the Recording handlers ran, shared by every instantiation, so the length tells
// how many handlers a callback reached. SetUp empties it because a global outlives a single test.
std::vector<UINT16> gCalls;
// One slot for each Recording instantiation. SetUp does not reset the slots, so a test that checks
// a status has to fill them first.
EFI_STATUS gNextStatus[3];

// Each N yields a separate function with its own status slot. That lets one question id carry
// several handlers whose results can be told apart.
template <int N>
EFI_STATUS EFIAPI Recording(HandlerArgs *Args) {
  gCalls.push_back(Args->QuestionId);
  return gNextStatus[N];
}

int gRegistrations;
// Holds the registry's own function while CountingRegister stands in its place, so it must be
// filled before the swap.
EFI_STATUS(EFIAPI *gRealRegister)(UINTN, QuestionHandler);
EFI_STATUS EFIAPI CountingRegister(UINTN QuestionId, QuestionHandler Handler) {
  ++gRegistrations;
  return gRealRegister(QuestionId, Handler);
}

class CallbackTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    gCalls.clear();
    gRegistrations = 0;
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kCallbackRegistryProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&registry_)));
  }
  EFI_STATUS Callback(EFI_QUESTION_ID id, EFI_BROWSER_ACTION action = EFI_BROWSER_ACTION_CHANGED) {
    const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[3].ConfigAccess;
    EFI_IFR_TYPE_VALUE value = {};
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    return access->Callback(access, action, id, EFI_IFR_TYPE_NUM_SIZE_8, &value, &request);
  }
  CallbackRegistryProtocol *registry_ = nullptr;
};

TEST_F(CallbackTest, FirstCallbackRegistersTheTableOnce) {
  gRealRegister = registry_->RegisterQuestionHandler;
  registry_->RegisterQuestionHandler = CountingRegister;
  EXPECT_EQ(EFI_SUCCESS, Callback(question_id::kSelectLanguage));
  EXPECT_EQ(EFI_SUCCESS, Callback(question_id::kSelectLanguage));
  registry_->RegisterQuestionHandler = gRealRegister;
  EXPECT_EQ(25, gRegistrations);

  // Every row's id finds its handler, shared handlers included.
  for (const QuestionHandlerEntry &row : kQuestionHandlers) {
    QuestionHandler found = nullptr;
    EXPECT_EQ(EFI_SUCCESS, registry_->FindQuestionHandler(row.QuestionId, &found)) << row.QuestionId;
    EXPECT_EQ(row.Handler, found);
  }
  EXPECT_EQ(kQuestionHandlers[5].Handler, kQuestionHandlers[6].Handler);  // the entry and its "Yes"
}

TEST_F(CallbackTest, RunsEveryHandlerTheRegistryReturnsAndKeepsTheLastStatus) {
  ASSERT_EQ(EFI_SUCCESS, registry_->RegisterQuestionHandler(question_id::kSelectKeyboardLayout, Recording<0>));
  ASSERT_EQ(EFI_SUCCESS, registry_->RegisterQuestionHandler(question_id::kSelectKeyboardLayout, Recording<1>));
  ASSERT_EQ(EFI_SUCCESS, registry_->RegisterQuestionHandler(question_id::kSelectKeyboardLayout, Recording<2>));
  gNextStatus[0] = EFI_DEVICE_ERROR;
  gNextStatus[1] = EFI_SUCCESS;
  gNextStatus[2] = EFI_ACCESS_DENIED;
  EXPECT_EQ(EFI_ACCESS_DENIED, Callback(question_id::kSelectKeyboardLayout));
  const UINT16 id = question_id::kSelectKeyboardLayout;
  EXPECT_EQ((std::vector<UINT16>{id, id, id}), gCalls);
}

// "Startup Delay (sec.)" has the interactive flag and no handler: a
// default action is left to the form's default, any other action succeeds.
TEST_F(CallbackTest, QuestionWithoutHandlerLeavesDefaultsToTheForm) {
  const struct {
    EFI_BROWSER_ACTION action;
    EFI_STATUS expected;
  } kCases[] = {
      {EFI_BROWSER_ACTION_CHANGING, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_CHANGED, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_RETRIEVE, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_FORM_OPEN, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_FORM_CLOSE, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_SUBMITTED, EFI_SUCCESS},
      {EFI_BROWSER_ACTION_DEFAULT_STANDARD, EFI_UNSUPPORTED},
      {EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING, EFI_UNSUPPORTED},
      {EFI_BROWSER_ACTION_DEFAULT_SAFE, EFI_UNSUPPORTED},
      {EFI_BROWSER_ACTION_DEFAULT_PLATFORM, EFI_UNSUPPORTED},
      {EFI_BROWSER_ACTION_DEFAULT_HARDWARE, EFI_UNSUPPORTED},
      {EFI_BROWSER_ACTION_DEFAULT_FIRMWARE, EFI_UNSUPPORTED},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(c.expected, Callback(question_id::kStartupDelay, c.action)) << std::hex << c.action;
  }
}

// A handler that answers a default action keeps its status: its value is the
// default.
TEST_F(CallbackTest, HandlerAnsweringADefaultKeepsItsStatus) {
  ASSERT_EQ(EFI_SUCCESS, registry_->RegisterQuestionHandler(question_id::kStartupDelay, Recording<0>));
  gNextStatus[0] = EFI_SUCCESS;
  EXPECT_EQ(EFI_SUCCESS, Callback(question_id::kStartupDelay, EFI_BROWSER_ACTION_DEFAULT_STANDARD));
  EXPECT_EQ(std::vector<UINT16>{question_id::kStartupDelay}, gCalls);
}

TEST_F(CallbackTest, TextModeSwitchStopsEveryHandler) {
  ASSERT_EQ(EFI_SUCCESS, registry_->RegisterQuestionHandler(question_id::kSaveChanges, Recording<0>));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_IsTextModeUefiDriver", SetupVariableGuid, kBsRt, {1}));
  EXPECT_EQ(EFI_UNSUPPORTED, Callback(question_id::kSaveChanges));
  EXPECT_TRUE(gCalls.empty());
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_IsTextModeUefiDriver", SetupVariableGuid, kBsRt, {0}));
  Callback(question_id::kSaveChanges);
  EXPECT_FALSE(gCalls.empty());
}

TEST_F(CallbackTest, HandlersRefuseARecordThatIsNotTheirs) {
  HandlerArgs args = {};
  // An otherwise zeroed record with an id no handler accepts. Handlers have to check the record
  // themselves, and a null record gets the same status.
  args.QuestionId = 0x1234;
  for (const QuestionHandlerEntry &row : kQuestionHandlers) {
    EXPECT_EQ(EFI_INVALID_PARAMETER, row.Handler(&args)) << row.QuestionId;
    EXPECT_EQ(EFI_INVALID_PARAMETER, row.Handler(nullptr)) << row.QuestionId;
  }
}

// Without a registry the call fails after the registration attempt.
class NoRegistryTest : public HostTest {};

TEST_F(NoRegistryTest, CallbackWithoutRegistryIsNotFound) {
  // The HII services are all the driver needs to start.
  Boot().AddSetupStep([](host::Boot &boot) { host::HiiPlatform::Install(boot); });
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[0].ConfigAccess;
  EFI_IFR_TYPE_VALUE value = {};
  EFI_BROWSER_ACTION_REQUEST request = 0;
  EXPECT_EQ(EFI_NOT_FOUND, access->Callback(access, EFI_BROWSER_ACTION_CHANGED, question_id::kOptionRomManagement, 0,
                                            &value, &request));
}

}  // namespace

namespace {

// Opening a form calls every interactive question on it (FORM_OPEN, then
// RETRIEVE) and leaving or saving it calls them again: none of the driver's
// handlers may show a dialog, start anything or restart then.
TEST_F(CallbackTest, FormOpenAndRetrieveSetNoHandlerOff) {
  SetupDialogProtocol *dialog = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, reinterpret_cast<VOID **>(&dialog)));
  platform::SetupDialogInstance *instance = platform::SetupDialogFromProtocol(dialog);
  ASSERT_NE(nullptr, instance);
  UINTN shown = platform::ShownDialogCount(instance);
  const EFI_BROWSER_ACTION kPassive[] = {EFI_BROWSER_ACTION_FORM_OPEN, EFI_BROWSER_ACTION_RETRIEVE,
                                         EFI_BROWSER_ACTION_FORM_CLOSE, EFI_BROWSER_ACTION_SUBMITTED};
  for (const QuestionHandlerEntry &row : kQuestionHandlers) {
    if (row.QuestionId == question_id::kOptionRomPolicy || row.QuestionId == question_id::kFastBoot)
      continue;  // settings, not actions
    for (EFI_BROWSER_ACTION action : kPassive) {
      const EFI_HII_CONFIG_ACCESS_PROTOCOL *access = &gDriver.Formsets[3].ConfigAccess;
      EFI_IFR_TYPE_VALUE value = {};
      EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
      bool reset = RunUntilReset([&] {
        access->Callback(access, action, static_cast<EFI_QUESTION_ID>(row.QuestionId), EFI_IFR_TYPE_UNDEFINED, &value,
                         &request);
      });
      EXPECT_FALSE(reset) << std::hex << row.QuestionId << " action " << action;
      EXPECT_EQ(shown, platform::ShownDialogCount(instance)) << std::hex << row.QuestionId << " action " << action;
      EXPECT_EQ(EFI_BROWSER_ACTION_REQUEST_NONE, request);
    }
  }
}

}  // namespace
