// The Secure Boot state with the firmware's own keys (the companion's key
// store, here a fake that answers as told): the key actions saved for this
// start go to the store at once, a failure is reported and changes nothing
// in the record, and a change of the firmware's state resets the machine.
#include "platform/components/secure_boot/secure_boot.h"

#include <string>
#include <vector>

#include "platform/components/support/platform_state.h"
#include "tests/support/host_fixture.h"

namespace {

struct FakeKeys {
  EFI_STATUS applyStatus = EFI_SUCCESS;
  EFI_STATUS enableStatus = EFI_ALREADY_STARTED;
  BOOLEAN keys = TRUE;
  std::vector<UINT8> applied;
  std::vector<BOOLEAN> enabled;
};

FakeKeys *gFake = nullptr;

EFI_STATUS Apply(VOID *, UINT8 action) {
  gFake->applied.push_back(action);
  return gFake->applyStatus;
}
EFI_STATUS SetEnabled(VOID *, BOOLEAN on) {
  gFake->enabled.push_back(on);
  return gFake->enableStatus;
}
BOOLEAN HasKeys(VOID *) { return gFake->keys; }

const platform::SecureBootKeyStore kStore = {nullptr, Apply, SetEnabled, HasKeys};

class SecureBootKeysTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gFake = &fake_;
  }
  void TearDown() override {
    gFake = nullptr;
    HostTest::TearDown();
  }
  void SaveRecord(const platform::SecureBootRecord &record) {
    ASSERT_EQ(EFI_SUCCESS, SetVariableValue(u"SecureBootState", platform::kPlatformStateGuid,
                                            platform::kPlatformStateAttributes, record));
  }
  platform::SecureBootRecord Record() {
    return GetVariableValue<platform::SecureBootRecord>(u"SecureBootState", platform::kPlatformStateGuid)
        .value_or(platform::SecureBootRecord{0xFF, 0xFF, 0xFF, 0xFF});
  }
  std::u16string Console() { return Boot().GetConsole().Output(); }

  FakeKeys fake_;
};

TEST_F(SecureBootKeysTest, SavedActionsGoToTheFirmwareAtTheStart) {
  struct Case {
    const char *what;
    platform::SecureBootRecord saved;
    EFI_STATUS applyStatus;
    EFI_STATUS enableStatus;
    BOOLEAN keysAfter;
    const char16_t *report;
    bool reset;
    BOOLEAN enable;                    // what the switch is asked for
    platform::SecureBootRecord after;  // Mode, NoKeys, Requested, Done
  };
  const Case cases[] = {
      // clang-format off
      {"clear with Secure Boot on", {1, 0, platform::kSecureBootKeyClear, 0}, EFI_SUCCESS, EFI_SUCCESS, FALSE,
       u"Secure Boot keys cleared.", true, FALSE, {2, 1, 0, platform::kSecureBootKeyClear}},
      {"factory set refused", {1, 1, platform::kSecureBootKeyResetFactory, 0}, EFI_SECURITY_VIOLATION,
       EFI_NOT_FOUND, FALSE, u"Secure Boot keys could not be reset to factory defaults (status 0x1A)", false,
       FALSE, {1, 1, 0, 0}},
      {"factory set with Secure Boot chosen", {1, 1, platform::kSecureBootKeyResetFactory, 0}, EFI_SUCCESS,
       EFI_SUCCESS, TRUE, u"Secure Boot keys reset to factory defaults.", true, TRUE,
       {1, 0, 0, platform::kSecureBootKeyResetFactory}},
      {"nothing to clear", {0, 1, platform::kSecureBootKeyClear, 0}, EFI_ALREADY_STARTED, EFI_ALREADY_STARTED,
       FALSE, u"Secure Boot keys cleared.", false, FALSE, {0, 1, 0, platform::kSecureBootKeyClear}},
      {"Secure Boot chosen off", {2, 0, 0, 0}, EFI_SUCCESS, EFI_SUCCESS, TRUE, nullptr, true, FALSE, {2, 0, 0, 0}},
      {"choice already in force", {1, 0, 0, 0}, EFI_SUCCESS, EFI_ALREADY_STARTED, TRUE, nullptr, false, TRUE,
       // clang-format on
       {1, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reboot();
    fake_ = FakeKeys{c.applyStatus, c.enableStatus, c.keysAfter, {}, {}};
    SaveRecord(c.saved);
    const bool reset = RunUntilReset(
        [&] { EXPECT_EQ(EFI_SUCCESS, platform::InstallSecureBootStateWithKeys(SystemTable(), &kStore)); });
    EXPECT_EQ(c.reset, reset);
    EXPECT_EQ(std::vector<UINT8>(c.saved.Requested != 0 ? 1 : 0, c.saved.Requested), fake_.applied);
    EXPECT_EQ(std::vector<BOOLEAN>{c.enable}, fake_.enabled);
    if (c.report != nullptr) EXPECT_NE(std::u16string::npos, Console().find(c.report)) << "report";
    EXPECT_EQ(c.reset, Console().find(u"restarting") != std::u16string::npos);
    const platform::SecureBootRecord after = Record();
    EXPECT_EQ(c.after.Mode, after.Mode);
    EXPECT_EQ(c.after.NoKeys, after.NoKeys);
    EXPECT_EQ(c.after.Requested, after.Requested);
    EXPECT_EQ(c.after.Done, after.Done);
  }
}

// Without a saved record there is nothing to carry out: the store is not
// touched and the machine goes on.
TEST_F(SecureBootKeysTest, NothingSavedTouchesNothing) {
  EXPECT_FALSE(
      RunUntilReset([&] { EXPECT_EQ(EFI_SUCCESS, platform::InstallSecureBootStateWithKeys(SystemTable(), &kStore)); }));
  EXPECT_TRUE(fake_.applied.empty());
  EXPECT_TRUE(fake_.enabled.empty());
}

}  // namespace
