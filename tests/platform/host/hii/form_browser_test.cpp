/*
 * Runs the host's form browser against the test driver's formset and checks what the driver and
 * the stored variable see. Opening a formset loads its store through ExtractConfig, changes gather
 * as pending data while the driver's callbacks run, and Submit sends them back through
 * RouteConfig. Some tests work inside a session that SendForm runs; others call Open and the
 * browser's methods directly. The driver records callbacks, extracts and routes, and the tests
 * clear these records between steps so that a comparison covers one step.
 */
#include "platform/host/hii/form_browser.h"

#include <gtest/gtest.h>

#include "platform/host/hii/hii_platform.h"
#include "tests/platform/host/hii/hii_test_driver.h"
#include "tests/support/host_fixture.h"

namespace hii_test {
// Declared in the record's own namespace so that argument-dependent lookup finds it when
// std::vector and GoogleTest compare records; in the unnamed namespace below it would not be
// found.
bool operator==(const CallbackRecord &a, const CallbackRecord &b) {
  return a.Action == b.Action && a.Question == b.Question && a.Type == b.Type && a.Value == b.Value;
}
// Lets GoogleTest print a record when a comparison fails. The type is cast to int because a UINT8
// would print as a character, and std::dec undoes std::hex, which otherwise stays set on the
// stream.
std::ostream &operator<<(std::ostream &os, const CallbackRecord &r) {
  return os << "{action " << r.Action << ", question 0x" << std::hex << r.Question << ", type " << std::dec
            << int(r.Type) << ", value " << r.Value << "}";
}

}  // namespace hii_test

namespace {

using namespace hii_test;

class HiiBrowser : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }
  void SetUp() override {
    HostTest::SetUp();
    // The starting values the tests count on: Fast Boot 0 in byte 0, Mode 1 in byte 1, and Timeout
    // 10 in bytes 2 and 3, low byte first.
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TestConfig", kVarGuid, kVarAttributes, {0, 1, 10, 0, 0, 0, 0, 0}));
    Boot().RunSetupSteps();
    driver.Start(SystemTable());
    ASSERT_NE(nullptr, driver.HiiHandle());
  }
  host::FormBrowser &B() { return host::HiiPlatform::Of(Boot())->Browser(); }
  std::u16string H() const {
    return host::BuildConfigHeader(kVarGuid, u"TestConfig", driver.Path().data(), driver.Path().size());
  }
  // A missing variable reads as an empty vector, so a comparison fails instead of reading an
  // absent value.
  std::vector<UINT8> Stored() { return GetVariable(u"TestConfig", kVarGuid).value_or(std::vector<UINT8>{}); }
  // Hands over the callbacks recorded so far and leaves the driver's list empty, so the next call
  // returns just what came after this one. Calling it for its effect alone drops records that a
  // test does not care about.
  std::vector<CallbackRecord> Take() {
    std::vector<CallbackRecord> out;
    out.swap(driver.callbacks);
    return out;
  }
  // Every question of the store: what the browser's save carries.
  static std::u16string AllElements(const char16_t *v0, const char16_t *v1, const char16_t *v2, const char16_t *v4,
                                    const char16_t *v5) {
    // The arguments are hex digits, named after the offset they belong to, and must fill the
    // element's width: u"000a" for the two-byte value 10. The text starts with '&' so that it can
    // follow a header.
    return std::u16string(u"&OFFSET=0000&WIDTH=0001&VALUE=") + v0 + u"&OFFSET=0001&WIDTH=0001&VALUE=" + v1 +
           u"&OFFSET=0002&WIDTH=0002&VALUE=" + v2 + u"&OFFSET=0004&WIDTH=0001&VALUE=" + v4 +
           u"&OFFSET=0005&WIDTH=0001&VALUE=" + v5;
  }

  TestDriver driver;
};

constexpr UINT8 kU16 = EFI_IFR_TYPE_NUM_SIZE_16, kBool = EFI_IFR_TYPE_BOOLEAN, kAction = EFI_IFR_TYPE_ACTION;

TEST_F(HiiBrowser, OpenChangeCallbackSubmitWritesTheVariable) {
  // SendForm behaves the same with the formset GUID and without one.
  for (const EFI_GUID *guid : {&kFormsetGuid, static_cast<const EFI_GUID *>(nullptr)}) {
    SCOPED_TRACE(guid != nullptr ? "with GUID" : "null GUID");
    // The first pass saves Fast Boot as 1, so the second needs the starting values back to see the
    // same sequence.
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TestConfig", kVarGuid, kVarAttributes, {0, 1, 10, 0, 0, 0, 0, 0}));
    driver.extracts.clear();
    driver.routes.clear();
    Take();
    std::vector<CallbackRecord> opened, changed, submitted;
    std::vector<UINT8> afterSave;
    // SendForm runs this function while the form is open, so the captured vectors are filled by
    // the time it returns. An ASSERT in here leaves just the function, not the test.
    B().SetSession([&](host::FormBrowser &b) {
      // The form has already been opened and its values retrieved when the session starts, so
      // those callbacks are waiting here.
      opened = Take();
      ASSERT_TRUE(b.SelectPrompt(u"Fast Boot"));
      ASSERT_EQ(EFI_SUCCESS, b.Activate());
      changed = Take();
      EXPECT_TRUE(b.HasPendingChanges());
      // A change lives in the pending data alone; the variable keeps its old bytes until Submit.
      EXPECT_EQ((std::vector<UINT8>{0, 1, 10, 0, 0, 0, 0, 0}), Stored());
      ASSERT_EQ(EFI_SUCCESS, b.Submit());
      submitted = Take();
      afterSave = Stored();
      EXPECT_FALSE(b.HasPendingChanges());
    });
    EFI_HII_HANDLE handle = driver.HiiHandle();
    // 99 is a marker: the check after the call shows that SendForm wrote a result even though no
    // action was requested.
    EFI_BROWSER_ACTION_REQUEST request = 99;
    ASSERT_EQ(EFI_SUCCESS, driver.Browser()->SendForm(driver.Browser(), &handle, 1, const_cast<EFI_GUID *>(guid), 0,
                                                      nullptr, &request));
    EXPECT_EQ(EFI_BROWSER_ACTION_REQUEST_NONE, request);

    // One ExtractConfig of the whole 8-byte store.
    EXPECT_EQ(std::vector<std::u16string>{H() + u"&OFFSET=0&WIDTH=0008"}, driver.extracts);
    // FORM_OPEN with zero values, then RETRIEVE with the real ones.
    EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_FORM_OPEN, kFastBoot, kBool, 0},
                                           {EFI_BROWSER_ACTION_FORM_OPEN, kTimeout, kU16, 0},
                                           {EFI_BROWSER_ACTION_FORM_OPEN, kResetNow, kAction, 0},
                                           {EFI_BROWSER_ACTION_RETRIEVE, kFastBoot, kBool, 0},
                                           {EFI_BROWSER_ACTION_RETRIEVE, kTimeout, kU16, 10},
                                           {EFI_BROWSER_ACTION_RETRIEVE, kResetNow, kAction, 0}}),
              opened);
    // Both callbacks carry the new value, so the driver can judge a change before it is accepted.
    EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_CHANGING, kFastBoot, kBool, 1},
                                           {EFI_BROWSER_ACTION_CHANGED, kFastBoot, kBool, 1}}),
              changed);
    // One RouteConfig with an element for every question of the store.
    EXPECT_EQ(std::vector<std::u16string>{H() + AllElements(u"01", u"01", u"000a", u"00", u"00")}, driver.routes);
    EXPECT_EQ((std::vector<UINT8>{1, 1, 10, 0, 0, 0, 0, 0}), afterSave);
    // SUBMITTED goes to the interactive questions that have a varstore, not
    // to the action (the firmware's browser does the same).
    EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_SUBMITTED, kFastBoot, kBool, 1},
                                           {EFI_BROWSER_ACTION_SUBMITTED, kTimeout, kU16, 10}}),
              submitted);
    // Leaving the form closes it.
    EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_FORM_CLOSE, kFastBoot, kBool, 1},
                                           {EFI_BROWSER_ACTION_FORM_CLOSE, kTimeout, kU16, 10},
                                           {EFI_BROWSER_ACTION_FORM_CLOSE, kResetNow, kAction, 0}}),
              Take());
    EXPECT_FALSE(B().IsOpen());
  }
  // The session refers to locals of the loop body, which are gone by now, so it must not stay
  // installed.
  B().SetSession(nullptr);
}

TEST_F(HiiBrowser, RendersTheCurrentForm) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  // Builds one expected row: the prompt padded to 36 columns, a space, then the value. The padding
  // counts bytes, which is correct for the ASCII prompts passed here.
  auto line = [](const std::string &head, const std::string &shown) {
    std::string s = head;
    while (s.size() < 36) s.push_back(' ');
    return s + " " + shown + "\n";
  };
  EXPECT_EQ(
      "[Test Setup / Main]\n"
      "  Options\n" +
          line("> Fast Boot", "[ ]") + line("  Mode", "<UEFI>") + line("  Timeout", "10") + "  Secret Item\n" +
          line("  Locked Item", "[ ]") + "  \u25baAdvanced\n  Reset Now\n" + line("  Version", "1.0"),
      B().Render());
  // Fast Boot controls whether Locked Item is grayed, so setting it must change another
  // statement's row.
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kFastBoot, 1));
  EXPECT_NE(std::string::npos, B().Render().find(line("  Locked Item", "[ ] (grayed)")));
}

TEST_F(HiiBrowser, BrowserCallbackReadsAndReplacesPendingData) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  EFI_FORM_BROWSER2_PROTOCOL *fb = driver.Browser();
  std::u16string seen;
  // Runs inside the driver's callback, while the browser is still handling the change, which is
  // when a real driver would call BrowserCallback.
  driver.onCallback = [&](const CallbackRecord &r, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
    if (r.Action != EFI_BROWSER_ACTION_CHANGED || r.Question != kFastBoot) return EFI_SUCCESS;
    // A size of zero with no buffer asks how much room is needed. The answer is in bytes, so it is
    // halved to size a buffer of 16-bit characters.
    UINTN size = 0;
    EXPECT_EQ(EFI_BUFFER_TOO_SMALL, fb->BrowserCallback(fb, &size, nullptr, TRUE, &kVarGuid, u"TestConfig"));
    std::u16string buffer(size / 2, u'\0');
    EXPECT_EQ(EFI_SUCCESS, fb->BrowserCallback(fb, &size, buffer.data(), TRUE, &kVarGuid, u"TestConfig"));
    seen = buffer.c_str();
    // Replacement text has elements but no header; the GUID and name arguments choose the store.
    // 0020 is 32, for the two bytes of Timeout.
    std::u16string replace = u"OFFSET=2&WIDTH=2&VALUE=0020";
    size = 0;
    EXPECT_EQ(EFI_SUCCESS, fb->BrowserCallback(fb, &size, replace.data(), FALSE, &kVarGuid, u"TestConfig"));
    // Both parts of the key must match: the right GUID with another name fails, and so does the
    // right name with another GUID.
    EXPECT_EQ(EFI_NOT_FOUND, fb->BrowserCallback(fb, &size, replace.data(), FALSE, &kVarGuid, u"Other"));
    EXPECT_EQ(EFI_NOT_FOUND, fb->BrowserCallback(fb, &size, replace.data(), FALSE, &kFormsetGuid, u"TestConfig"));
    return EFI_SUCCESS;
  };
  ASSERT_TRUE(B().SelectQuestion(kFastBoot));
  ASSERT_EQ(EFI_SUCCESS, B().Activate());
  // The pending data already holds the new value when CHANGED comes.
  EXPECT_EQ(AllElements(u"01", u"01", u"000a", u"00", u"00").substr(1), seen);
  UINT64 v = 0;
  ASSERT_TRUE(B().QuestionValue(kTimeout, v));
  // The value written inside the callback outlives the change that caused it, and Fast Boot keeps
  // its new value because the replacement touched bytes 2 and 3 alone.
  EXPECT_EQ(0x20u, v);
  ASSERT_TRUE(B().QuestionValue(kFastBoot, v));
  EXPECT_EQ(1u, v);
  B().Exit();
  UINTN size = 0;
  // Pending data belongs to the open form, so after Exit there is no store to read.
  EXPECT_EQ(EFI_NOT_FOUND, fb->BrowserCallback(fb, &size, nullptr, TRUE, &kVarGuid, u"TestConfig"));
}

// Tabs of one Setup front page: the session of the open formset holds the
// stores of the other formsets too, each loaded whole from its own driver and
// saved there when changed.
TEST_F(HiiBrowser, HoldsTheStoresOfTheOtherFormsetsOfTheSession) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"OtherConfig", kVarGuid, kVarAttributes, {1, 0, 0, 0}));
  TestDriver other(OtherContent());
  other.Start(SystemTable());
  ASSERT_NE(nullptr, other.HiiHandle());
  const std::u16string otherHeader =
      host::BuildConfigHeader(kVarGuid, u"OtherConfig", other.Path().data(), other.Path().size());
  EFI_FORM_BROWSER2_PROTOCOL *fb = driver.Browser();
  // Reads in one call with a buffer that is large enough. The size is given in bytes, and c_str()
  // cuts the text at its terminator.
  auto read = [&](const char16_t *name, std::u16string &text) {
    std::u16string buffer(512, u'\0');
    UINTN size = buffer.size() * sizeof(CHAR16);
    EFI_STATUS s = fb->BrowserCallback(fb, &size, buffer.data(), TRUE, &kVarGuid, name);
    text = buffer.c_str();
    return s;
  };
  // Takes the text by value because the protocol's parameter is a pointer to writable characters.
  auto replace = [&](std::u16string text) {
    UINTN size = 0;
    return fb->BrowserCallback(fb, &size, text.data(), FALSE, &kVarGuid, u"OtherConfig");
  };

  // Called before Open, since the stores of the other formsets are loaded when the form opens.
  B().HoldStoresOf({driver.HiiHandle(), other.HiiHandle()});  // its own handle is passed over
  driver.extracts.clear();
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  EXPECT_EQ(std::vector<std::u16string>{H() + u"&OFFSET=0&WIDTH=0008"}, driver.extracts);
  // Only the store the open formset does not declare, whole.
  EXPECT_EQ(std::vector<std::u16string>{otherHeader + u"&OFFSET=0&WIDTH=0004"}, other.extracts);
  std::u16string text;
  ASSERT_EQ(EFI_SUCCESS, read(u"OtherConfig", text));
  // A held store is one element of its full width, not one for each question: bytes 1, 0, 0, 0
  // read as 00000001.
  EXPECT_EQ(u"OFFSET=0000&WIDTH=0004&VALUE=00000001", text);
  ASSERT_EQ(EFI_SUCCESS, read(u"TestConfig", text));
  EXPECT_EQ(AllElements(u"00", u"01", u"000a", u"00", u"00").substr(1), text) << "the open formset's own";

  ASSERT_EQ(EFI_SUCCESS, replace(u"OFFSET=1&WIDTH=1&VALUE=07"));
  EXPECT_TRUE(B().HasPendingChanges());
  B().Discard();
  EXPECT_FALSE(B().HasPendingChanges());
  // Discard brings back the bytes as loaded, so the 7 at offset 1 is gone again.
  EXPECT_EQ((std::vector<UINT8>{1, 0, 0, 0}), *B().PendingData("OtherConfig"));

  ASSERT_EQ(EFI_SUCCESS, replace(u"OFFSET=1&WIDTH=1&VALUE=07"));
  other.routeStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(EFI_DEVICE_ERROR, B().Submit());
  EXPECT_TRUE(B().HasPendingChanges()) << "a store whose save failed stays pending";
  other.routeStatus = EFI_SUCCESS;
  // The driver records a route even when it answers with an error, so the failed attempt is
  // cleared before the good one is counted.
  other.routes.clear();
  ASSERT_EQ(EFI_SUCCESS, B().Submit());
  EXPECT_EQ(std::vector<std::u16string>{otherHeader + u"&OFFSET=0000&WIDTH=0004&VALUE=00000701"}, other.routes);
  // Nothing changed in the open formset's own store, so its driver is sent no RouteConfig.
  EXPECT_TRUE(driver.routes.empty());
  EXPECT_EQ((std::vector<UINT8>{1, 7, 0, 0}), GetVariable(u"OtherConfig", kVarGuid));
  EXPECT_FALSE(B().HasPendingChanges());
  EXPECT_TRUE(other.callbacks.empty()) << "callbacks go to the open formset's driver only";
  B().Exit();

  // An empty list ends the holding, and the next Open no longer loads the other store.
  B().HoldStoresOf({});
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  EXPECT_EQ(EFI_NOT_FOUND, read(u"OtherConfig", text));
  EXPECT_EQ(nullptr, B().PendingData("OtherConfig"));
  B().Exit();
}

TEST_F(HiiBrowser, ConditionsHideAndGrayStatements) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  // Asks for the statements afresh at each call and returns a copy, so a check sees the conditions
  // as they stand after the latest change. A suppressed statement is absent from the list and
  // gives nullopt, while a grayed one is still found.
  auto find = [&](std::u16string_view prompt) -> std::optional<host::BrowserStatement> {
    for (const auto &s : B().Statements()) {
      if (s.Prompt == prompt) return s;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(find(u"Secret Item"));
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kMode, 0));
  EXPECT_FALSE(find(u"Secret Item"));
  ASSERT_TRUE(find(u"Locked Item"));
  EXPECT_FALSE(find(u"Locked Item")->Grayed);
  EXPECT_TRUE(find(u"Locked Item")->Selectable);
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kFastBoot, 1));
  EXPECT_TRUE(find(u"Locked Item")->Grayed);
  EXPECT_FALSE(find(u"Locked Item")->Selectable);
  EXPECT_FALSE(B().SelectPrompt(u"Locked Item"));
  // A grayed question refuses a value because of its state, with a different status from a value
  // that is out of range.
  EXPECT_EQ(EFI_ACCESS_DENIED, B().SetQuestionValue(kLocked, 1));
  // Values outside the question's choices are refused.
  EXPECT_EQ(EFI_INVALID_PARAMETER, B().SetQuestionValue(kMode, 7));
  EXPECT_EQ(EFI_INVALID_PARAMETER, B().SetQuestionValue(kTimeout, 61));
}

TEST_F(HiiBrowser, CallbackCanRefuseAChange) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  // Refuses the change at CHANGING and accepts any other action, so the form still opens and
  // closes normally.
  driver.onCallback = [](const CallbackRecord &r, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
    return r.Action == EFI_BROWSER_ACTION_CHANGING ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  };
  Take();
  EXPECT_EQ(EFI_ACCESS_DENIED, B().SetQuestionValue(kTimeout, 30));
  UINT64 v = 0;
  ASSERT_TRUE(B().QuestionValue(kTimeout, v));
  EXPECT_EQ(10u, v);
  // The record shows the proposed 30, and no CHANGED follows because the change was never made.
  EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_CHANGING, kTimeout, kU16, 30}}), Take());
  EXPECT_FALSE(B().HasPendingChanges());
}

TEST_F(HiiBrowser, DefaultsLoadFromFlagsDefaultOpcodesAndCallbacks) {
  // Each of the five questions starts with a value other than its default, so a default that was
  // not applied would show.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TestConfig", kVarGuid, kVarAttributes, {0, 0, 30, 0, 1, 1, 0, 0}));
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  driver.extracts.clear();
  Take();
  ASSERT_EQ(EFI_SUCCESS, B().LoadDefaults());
  // One ExtractConfig with an element per question of the store.
  EXPECT_EQ(std::vector<std::u16string>{H() + u"&OFFSET=0000&WIDTH=0001&OFFSET=0001&WIDTH=0001&OFFSET=0002&WIDTH=0002"
                                              u"&OFFSET=0004&WIDTH=0001&OFFSET=0005&WIDTH=0001"},
            driver.extracts);
  // The callback receives the current value, 0 and 30, not the default about to be set. Mode,
  // Locked Item and Deep Option take their defaults without one.
  EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_DEFAULT_STANDARD, kFastBoot, kBool, 0},
                                         {EFI_BROWSER_ACTION_DEFAULT_STANDARD, kTimeout, kU16, 30}}),
            Take());
  struct Expect {
    EFI_QUESTION_ID id;
    UINT64 value;
  };
  // kDeep is on the second form, which is not showing, so defaults are loaded for the whole
  // formset and not just the current form.
  for (const Expect &e :
       {Expect{kFastBoot, 1}, Expect{kMode, 1}, Expect{kTimeout, 5}, Expect{kLocked, 0}, Expect{kDeep, 0}}) {
    UINT64 v = 99;
    ASSERT_TRUE(B().QuestionValue(e.id, v));
    EXPECT_EQ(e.value, v) << std::hex << e.id;
  }
  EXPECT_EQ((std::vector<UINT8>{0, 0, 30, 0, 1, 1, 0, 0}), Stored()) << "defaults stay pending until saved";

  // A callback that answers the default action supplies the default.
  driver.onCallback = [](const CallbackRecord &r, EFI_IFR_TYPE_VALUE *value, EFI_BROWSER_ACTION_REQUEST *) {
    // An error answer leaves the question to the default its form declares, so Fast Boot still
    // becomes 1.
    if (r.Action != EFI_BROWSER_ACTION_DEFAULT_STANDARD || r.Question != kTimeout) return EFI_UNSUPPORTED;
    // Timeout is a 16-bit question, so its answer belongs in the u16 member of the union.
    value->u16 = 42;
    return EFI_SUCCESS;
  };
  ASSERT_EQ(EFI_SUCCESS, B().LoadDefaults());
  UINT64 v = 0;
  ASSERT_TRUE(B().QuestionValue(kTimeout, v));
  EXPECT_EQ(42u, v);
  ASSERT_EQ(EFI_SUCCESS, B().Submit());
  EXPECT_EQ((std::vector<UINT8>{1, 1, 42, 0, 0, 0, 0, 0}), Stored());
}

TEST_F(HiiBrowser, FailedRouteConfigKeepsTheOldValues) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kMode, 0));
  driver.routeStatus = EFI_DEVICE_ERROR;
  Take();
  EXPECT_EQ(EFI_DEVICE_ERROR, B().Submit());
  EXPECT_EQ(1u, driver.routes.size());
  EXPECT_EQ((std::vector<UINT8>{0, 1, 10, 0, 0, 0, 0, 0}), Stored());
  // The change stays pending after the failure, so the second Submit can save it without the value
  // being set again.
  EXPECT_TRUE(B().HasPendingChanges());
  EXPECT_TRUE(Take().empty()) << "no SUBMITTED after a failed save";
  driver.routeStatus = EFI_SUCCESS;
  ASSERT_EQ(EFI_SUCCESS, B().Submit());
  EXPECT_EQ((std::vector<UINT8>{0, 0, 10, 0, 0, 0, 0, 0}), Stored());
}

TEST_F(HiiBrowser, DiscardSendsChangedWithTheOldValue) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kTimeout, 20));
  // Mode has no callback, so of the two changes discarded below only Timeout's is announced to the
  // driver.
  ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kMode, 0));
  Take();
  B().Discard();
  // The value sent is the restored 10, not the discarded 20, so the driver can bring its own state
  // back in line.
  EXPECT_EQ((std::vector<CallbackRecord>{{EFI_BROWSER_ACTION_CHANGED, kTimeout, kU16, 10}}), Take());
  EXPECT_FALSE(B().HasPendingChanges());
  UINT64 v = 0;
  ASSERT_TRUE(B().QuestionValue(kMode, v));
  EXPECT_EQ(1u, v);
  EXPECT_TRUE(driver.routes.empty());
}

TEST_F(HiiBrowser, RefOpensItsFormAndBackReturns) {
  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  ASSERT_TRUE(B().SelectPrompt(u"Advanced"));
  Take();
  ASSERT_EQ(EFI_SUCCESS, B().Activate());
  EXPECT_EQ(2, B().FormId());
  EXPECT_EQ(u"Advanced", B().FormTitle());
  EXPECT_EQ(3u, Take().size()) << "FORM_CLOSE for each interactive question of the first form";
  ASSERT_EQ(1u, B().Statements().size());
  EXPECT_EQ(u"Deep Option", B().Statements()[0].Prompt);
  ASSERT_EQ(EFI_SUCCESS, B().Activate());  // toggles the checkbox
  // Going back from a submenu is allowed with changes pending; they belong to the formset's store
  // and stay in it. On the top form the same call would close the formset and is refused until
  // they are saved.
  ASSERT_EQ(EFI_SUCCESS, B().Back());
  EXPECT_EQ(1, B().FormId());
  // The first form's three interactive questions each get two callbacks, and the second form adds
  // none.
  EXPECT_EQ(6u, Take().size()) << "FORM_OPEN and RETRIEVE again";
  EXPECT_EQ(u"Advanced", B().Statements()[B().Selected()].Prompt) << "the selection is kept";
  EXPECT_EQ(EFI_NOT_READY, B().Back()) << "changes are pending on the top form";
  ASSERT_EQ(EFI_SUCCESS, B().Submit());
  // Deep Option is byte 5, changed on the second form and saved from the first, so a save covers
  // the whole store.
  EXPECT_EQ((std::vector<UINT8>{0, 1, 10, 0, 0, 1, 0, 0}), Stored());
  ASSERT_EQ(EFI_SUCCESS, B().Back());
  EXPECT_FALSE(B().IsOpen());
}

TEST_F(HiiBrowser, CarriesOutTheActionRequestsCallbacksReturn) {
  // What should hold after the driver returns the request with Mode changed from 1 to 0 but not
  // saved. A stored 0 means the change was written; a stored 1 means it was dropped.
  struct Case {
    EFI_BROWSER_ACTION_REQUEST request;
    bool stillOpen;
    bool pending;
    UINT8 storedMode;
  };
  for (const Case &c : {Case{EFI_BROWSER_ACTION_REQUEST_SUBMIT, true, false, 0},
                        Case{EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, true, false, 0},
                        Case{EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, true, false, 1},
                        Case{EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, false, false, 0},
                        Case{EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, false, false, 1},
                        Case{EFI_BROWSER_ACTION_REQUEST_EXIT, false, false, 1}}) {
    SCOPED_TRACE(c.request);
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TestConfig", kVarGuid, kVarAttributes, {0, 1, 10, 0, 0, 0, 0, 0}));
    // Removes the last case's handler first, so that opening the form and setting Mode run without
    // any request being raised.
    driver.onCallback = nullptr;
    ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
    ASSERT_EQ(EFI_SUCCESS, B().SetQuestionValue(kMode, 0));
    driver.onCallback = [&](const CallbackRecord &r, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *request) {
      // The request is raised on CHANGED from Reset Now alone; other callbacks leave it untouched,
      // or opening the form could already set it off.
      if (r.Question == kResetNow && r.Action == EFI_BROWSER_ACTION_CHANGED) *request = c.request;
      return EFI_SUCCESS;
    };
    ASSERT_TRUE(B().SelectPrompt(u"Reset Now"));
    ASSERT_EQ(EFI_SUCCESS, B().Activate());
    EXPECT_EQ(c.stillOpen, B().IsOpen());
    EXPECT_EQ(c.pending, B().HasPendingChanges());
    EXPECT_EQ(c.storedMode, Stored()[1]);
    // Closes the form for the requests that leave it open, so that the next case can open it
    // afresh.
    B().Exit();
  }
}

TEST_F(HiiBrowser, ResetRequestResetsColdOrIsHandedToTheSendFormCaller) {
  driver.onCallback = [](const CallbackRecord &r, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *request) {
    if (r.Question == kResetNow && r.Action == EFI_BROWSER_ACTION_CHANGED) *request = EFI_BROWSER_ACTION_REQUEST_RESET;
    return EFI_SUCCESS;
  };
  // Activating Reset Now closes the form at once, but the browser does not reset the machine while
  // a SendForm caller is waiting: that caller gets the request and decides.
  B().SetSession([](host::FormBrowser &b) {
    ASSERT_TRUE(b.SelectPrompt(u"Reset Now"));
    EXPECT_EQ(EFI_SUCCESS, b.Activate());
    EXPECT_FALSE(b.IsOpen());
  });
  EFI_HII_HANDLE handle = driver.HiiHandle();
  EFI_BROWSER_ACTION_REQUEST request = 0;
  ASSERT_EQ(EFI_SUCCESS, driver.Browser()->SendForm(driver.Browser(), &handle, 1, nullptr, 0, nullptr, &request));
  EXPECT_EQ(EFI_BROWSER_ACTION_REQUEST_RESET, request);
  EXPECT_FALSE(Boot().WasReset());
  B().SetSession(nullptr);

  ASSERT_EQ(EFI_SUCCESS, B().Open(driver.HiiHandle()));
  ASSERT_TRUE(B().SelectPrompt(u"Reset Now"));
  // With the form opened directly there is no caller to hand the request to, so the browser resets
  // the machine itself. The call therefore has to run where the reset can be caught.
  EXPECT_TRUE(RunUntilReset([&] { B().Activate(); }));
  EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
}

}  // namespace
