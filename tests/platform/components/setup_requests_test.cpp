// What the platform does with Setup's requests, through the host form
// browser and across resets: the Display Language questions set
// PlatformLang and keep the keyboard layout, the Secure Boot choice comes
// back after the driver rewrites its flag variable, and the key actions
// asked for are carried out at the next start.
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "platform/components/secure_boot/secure_boot.h"
#include "platform/components/setup_language/setup_language.h"
#include "platform/components/support/platform_state.h"
#include "tests/support/setup_fixture.h"
#include "uefi/global_variable.h"

namespace {

constexpr EFI_QUESTION_ID kSelectLanguage = question_id::kSelectLanguage;
constexpr EFI_QUESTION_ID kSelectKeyboardLayout = question_id::kSelectKeyboardLayout;
constexpr EFI_QUESTION_ID kSecureBootMode = question_id::kSecureBootMode;
constexpr EFI_QUESTION_ID kClearKeys = question_id::kClearSecureBootKeys;
constexpr EFI_QUESTION_ID kImportCustomKeys = question_id::kImportCustomSecureBootKeys;
constexpr EFI_QUESTION_ID kResetKeys = question_id::kResetSecureBootKeys;
constexpr EFI_FORM_ID kDisplayLanguageForm = 0xd;
constexpr EFI_FORM_ID kSecureBootForm = 0xb;

std::vector<UINT8> Ascii(const std::string &text) {
  std::vector<UINT8> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

class SetupRequestsTest : public SetupTest {
 protected:
  // A start of the machine up to Setup: the driver, the end of DXE (the
  // platform's "ready" signal), the Advanced formset open on `form`.
  void StartSetup(EFI_FORM_ID form) {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    Boot().SignalEndOfDxe();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kAdvancedFormsetGuid), &kAdvancedFormsetGuid, form));
  }
  void Restart(EFI_FORM_ID form) {
    Browser().Exit();
    Reboot();
    StartSetup(form);
  }
  std::string PlatformLang() {
    auto bytes = GetVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE);
    return bytes ? std::string(bytes->begin(), bytes->end()).c_str() : "<absent>";
  }
  UINT64 Value(EFI_QUESTION_ID id) {
    UINT64 value = ~0ull;
    EXPECT_TRUE(Browser().QuestionValue(id, value)) << id;
    return value;
  }
  std::vector<UINT8> SecurityFlags() {
    return GetVariable(u"SecurtiyMemFlags", platform::kSetupVariableGuid).value_or(std::vector<UINT8>());
  }
};

TEST_F(SetupRequestsTest, PickedLanguageIsShownAtOnceAndAgainAfterAReset) {
  StartSetup(kDisplayLanguageForm);
  EXPECT_EQ("<absent>", PlatformLang());
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSelectLanguage, 1));  // Deutsch
  EXPECT_EQ("de-DE", PlatformLang());
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());

  // The firmware lists no de-DE and puts PlatformLang back to its own;
  // the platform applies the saved choice again before Setup runs.
  Restart(kDisplayLanguageForm);
  EXPECT_EQ("de-DE", PlatformLang());
  EXPECT_EQ(1u, Value(kSelectLanguage));
  EXPECT_NE(std::string::npos, Browser().Render().find("Sprache ausw")) << Browser().Render();
}

TEST_F(SetupRequestsTest, DiscardedLanguagePutsTheSavedOneBack) {
  StartSetup(kDisplayLanguageForm);
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSelectLanguage, 4));  // Français
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSelectLanguage, 7));  // Dansk, then dropped
  EXPECT_EQ("da-DA", PlatformLang());
  Browser().Discard();  // CHANGED with the old value
  EXPECT_EQ("fr-FR", PlatformLang());

  // Leaving without saving: the next start applies what Setup saved.
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSelectLanguage, 5));
  Restart(kDisplayLanguageForm);
  EXPECT_EQ("fr-FR", PlatformLang());
}

TEST_F(SetupRequestsTest, WithoutAPickPlatformLangIsTheFirmwaresAffair) {
  // The firmware keeps a language it lists and resets one it does not.
  const struct {
    const char *set;
    const char *after;
  } cases[] = {{"fr-FR", "fr-FR"}, {"de-DE", "en-US"}};
  for (const auto &c : cases) {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformLang", EFI_GLOBAL_VARIABLE, kNvBsRt, Ascii(c.set)));
    Reboot();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    Boot().SignalEndOfDxe();
    EXPECT_EQ(c.after, PlatformLang()) << c.set;
    EXPECT_FALSE(GetVariable(u"SetupLanguageChosen", platform::kPlatformStateGuid));
  }
}

TEST_F(SetupRequestsTest, SavedKeyboardLayoutIsTheOneInForce) {
  StartSetup(kDisplayLanguageForm);
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSelectKeyboardLayout, 3));  // Italiano
  EXPECT_EQ(0, platform::ActiveKeyboardLayout());
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  EXPECT_EQ(3, platform::ActiveKeyboardLayout());
  EXPECT_EQ("<absent>", PlatformLang()) << "the layout is not a language";
  Restart(kDisplayLanguageForm);
  EXPECT_EQ(3, platform::ActiveKeyboardLayout());
  EXPECT_EQ(3u, Value(kSelectKeyboardLayout));
}

TEST_F(SetupRequestsTest, SecureBootChoiceIsShownAgainAfterAReset) {
  StartSetup(kSecureBootForm);
  EXPECT_EQ(0u, Value(kSecureBootMode));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSecureBootMode, 1));
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  Restart(kSecureBootForm);
  EXPECT_EQ(1u, Value(kSecureBootMode));
  EXPECT_EQ(1, SecurityFlags().at(2));
  EXPECT_EQ(1, SecurityFlags().at(7)) << "the driver's own byte stays";

  // A change left unsaved is not kept.
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSecureBootMode, 2));
  Restart(kSecureBootForm);
  EXPECT_EQ(1u, Value(kSecureBootMode));
}

TEST_F(SetupRequestsTest, KeyActionsAreCarriedOutAtTheNextStart) {
  struct Case {
    const char *what;
    EFI_QUESTION_ID checkbox;
    UINT8 mode;    // the Secure Boot choice saved with it
    UINT8 after;   // the choice after the action
    UINT8 noKeys;  // SecurtiyMemFlags byte 6 after the action
    const char16_t *report;
  };
  const Case cases[] = {
      {"clear", kClearKeys, 1, 2, 1, u"Secure Boot keys cleared."},
      {"import custom", kImportCustomKeys, 1, 2, 0, u"Custom Secure Boot keys imported."},
      {"reset to factory", kResetKeys, 1, 1, 0, u"Secure Boot keys reset to factory defaults."},
      {"clear with Secure Boot off", kClearKeys, 0, 0, 1, u"Secure Boot keys cleared."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PowerCycle();
    StartSetup(kSecureBootForm);
    ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSecureBootMode, c.mode));
    ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(c.checkbox, 1));
    ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
    EXPECT_EQ(std::u16string::npos, Boot().GetConsole().Output().find(c.report)) << "carried out before the reset";

    Restart(kSecureBootForm);
    EXPECT_NE(std::u16string::npos, Boot().GetConsole().Output().find(c.report));
    EXPECT_EQ(0u, Value(c.checkbox)) << "the request stays after it was done";
    EXPECT_EQ(c.after, Value(kSecureBootMode));
    EXPECT_EQ(c.noKeys, SecurityFlags().at(6));
    platform::SecureBootRecord record{};
    ASSERT_TRUE(platform::ReadSecureBootRecord(RuntimeServices(), &record));
    EXPECT_EQ(0, record.Requested);
    EXPECT_NE(0, record.Done);

    // Done once: the start after that reports nothing.
    Restart(kSecureBootForm);
    EXPECT_EQ(std::u16string::npos, Boot().GetConsole().Output().find(c.report));
    EXPECT_EQ(c.after, Value(kSecureBootMode));
    ASSERT_TRUE(platform::ReadSecureBootRecord(RuntimeServices(), &record));
    EXPECT_EQ(0, record.Done);
    // Nothing left in the NV store between cases.
    Browser().Exit();
    ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"SecureBootState", platform::kPlatformStateGuid));
  }
}

// The simulated firmware reports its state as firmware does, in the global
// SecureBoot and SetupMode variables, after each start.
TEST_F(SetupRequestsTest, SecureBootAndSetupModeReportTheChoiceAndTheKeys) {
  struct Step {
    const char *what;
    UINT8 mode;                   // the Secure Boot choice saved
    EFI_QUESTION_ID checkbox;     // a key action saved with it (0: none)
    UINT8 secureBoot, setupMode;  // reported at the next start
  };
  const Step steps[] = {
      {"Secure Boot on", 1, 0, 1, 0},
      {"clear the keys", 1, kClearKeys, 0, 1},
      {"on again without keys", 1, 0, 0, 1},
      {"reset to factory", 1, kResetKeys, 1, 0},
      {"import custom", 1, kImportCustomKeys, 0, 0},
      {"Secure Boot off", 0, 0, 0, 0},
  };
  auto reported = [&](const char16_t *name) {
    UINT32 attributes = 0;
    auto bytes = GetVariable(name, EFI_GLOBAL_VARIABLE, &attributes);
    EXPECT_EQ(UINT32{EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS}, attributes) << "volatile";
    return bytes && bytes->size() == 1 ? int((*bytes)[0]) : -1;
  };
  StartSetup(kSecureBootForm);
  EXPECT_EQ(0, reported(u"SecureBoot")) << "factory: keys enrolled, Secure Boot off";
  EXPECT_EQ(0, reported(u"SetupMode"));
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kSecureBootMode, step.mode));
    if (step.checkbox != 0) ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(step.checkbox, 1));
    ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
    Restart(kSecureBootForm);
    EXPECT_EQ(step.secureBoot, reported(u"SecureBoot"));
    EXPECT_EQ(step.setupMode, reported(u"SetupMode"));
  }
}

// "Enable MS UEFI CA key" in the simulated db: open on this machine, in
// force at the next start while keys are enrolled, shown as the db holds it.
TEST_F(SetupRequestsTest, UefiCaChoiceIsInForceWhileKeysAreEnrolled) {
  constexpr EFI_QUESTION_ID kUefiCa = question_id::kUefiCaKey;
  struct Step {
    const char *what;
    UINT8 choice;              // "Enable MS UEFI CA key" saved
    EFI_QUESTION_ID checkbox;  // a key action saved with it (0: none)
    UINT8 enrolled;            // in the db, and shown, at the next start
  };
  const Step steps[] = {
      {"enabled", 1, 0, 1},
      {"keys cleared", 1, kClearKeys, 0},
      {"enabled without keys", 1, 0, 0},
      {"factory keys, enabled", 1, kResetKeys, 1},
      {"disabled", 0, 0, 0},
  };
  StartSetup(kSecureBootForm);
  bool found = false;
  for (const host::BrowserStatement &s : Browser().Statements()) {
    if (s.Prompt != u"Enable MS UEFI CA key") continue;
    found = true;
    EXPECT_FALSE(s.Grayed);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(0u, Value(kUefiCa));
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kUefiCa, step.choice));
    if (step.checkbox != 0) ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(step.checkbox, 1));
    ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
    Restart(kSecureBootForm);
    EXPECT_EQ(std::vector<UINT8>{step.enrolled}, GetVariable(u"UefiCaKeyEnrolled", platform::kPlatformStateGuid));
    EXPECT_EQ(step.enrolled, Value(kUefiCa));
  }
}

}  // namespace
