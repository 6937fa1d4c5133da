/*
 * Boots the Setup driver on a host platform, scripts the user's password input, drives the
 * Security formset through the browser and searches memory and stored data for typed passwords.
 * StartSetup has to run first, because it fills the pointers that the typing, pop-up and service
 * helpers use. Type records its texts in typed_, and both the pool free hook and the
 * ExpectNoPassword checks search for what is recorded there. RebootSetup repeats the start on a
 * new boot and keeps typed_, so texts from before the reboot are still searched for.
 */
#include "tests/support/security_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "driver/content/setup_variables.h"
#include "platform/host/profile/profile_setup.h"

namespace {

// Gives null when the lookup fails. The cast is unchecked, so T has to be the interface type
// installed under guid.
template <class T>
T *Locate(EFI_BOOT_SERVICES *bs, const EFI_GUID &guid) {
  VOID *p = nullptr;
  if (bs->LocateProtocol(&guid, nullptr, &p) != EFI_SUCCESS) return nullptr;
  return static_cast<T *>(p);
}

// True when the bytes hold Text as UCS-2 or as ASCII.
bool Holds(const UINT8 *bytes, size_t size, const std::u16string &text) {
  // std::search finds an empty pattern at the very start, so without this test an empty text would
  // match in a non-empty buffer.
  if (text.empty()) return false;
  std::string wide(reinterpret_cast<const char *>(text.data()), text.size() * 2);
  // Cuts each code unit to one char, so this form is exact for ASCII texts only.
  std::string narrow(text.begin(), text.end());
  const char *begin = reinterpret_cast<const char *>(bytes);
  const char *end = begin + size;
  return std::search(begin, end, wide.begin(), wide.end()) != end ||
         std::search(begin, end, narrow.begin(), narrow.end()) != end;
}

std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

}  // namespace

host::PlatformProfile SecurityTest::Profile() {
  host::PlatformProfile profile = SetupTest::Profile();
  // Read while SetupTest::PrepareMachine builds the profile; a jumperAnswer_ set later does not
  // change a profile already built.
  profile.platformQueryAnswers[1] = jumperAnswer_;
  return profile;
}

void SecurityTest::SetUp() { SetupTest::SetUp(); }

void SecurityTest::TearDown() {
  // The hook captures this fixture, so it is removed before the base class tears down, and frees
  // made from here on are not searched.
  Pool().SetFreeHook(nullptr);
  SetupTest::TearDown();
}

// A failed ASSERT leaves just this function; the calling test runs on unless it checks for the
// fatal failure itself.
void SecurityTest::StartSetup(bool infoReady, const std::vector<std::u16string> &entryPasswords) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  popups_ = platform::SetupDialogFromProtocol(Locate<SetupDialogProtocol>(BootServices(), kSetupDialogProtocolGuid));
  passwords_ =
      platform::PasswordDialogFromProtocol(Locate<PasswordDialogProtocol>(BootServices(), kPasswordDialogProtocolGuid));
  audio_ = platform::AudioAlertFromProtocol(Locate<AudioAlertProtocol>(BootServices(), kAudioAlertProtocolGuid));
  service_ = Locate<PasswordServiceProtocol>(BootServices(), kPasswordServiceProtocolGuid);
  ASSERT_NE(nullptr, popups_);
  ASSERT_NE(nullptr, passwords_);
  ASSERT_NE(nullptr, audio_);
  ASSERT_NE(nullptr, service_);
  // Few rounds keep the unoptimised host build quick.
  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, 64));
  // typed_ is read when a buffer is freed, not when the hook is set, so texts typed later are
  // covered too. Buffers freed during StartDriver came before the hook and are not searched.
  Pool().SetFreeHook([this](const UINT8 *bytes, size_t size) {
    for (const std::u16string &text : typed_) {
      if (Holds(bytes, size, text)) ADD_FAILURE() << "a freed buffer of " << size << " bytes holds " << Narrow(text);
    }
  });
  // Queued before the signal, since the entry prompt takes its answers while the signal is being
  // handled.
  for (const std::u16string &entry : entryPasswords) Type({entry});
  if (infoReady) ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
}

void SecurityTest::RebootSetup(const std::vector<std::u16string> &entryPasswords) {
  if (Browser().IsOpen()) Browser().Exit();
  // Keeps frees made during the reboot out of the search; StartSetup sets the hook again.
  Pool().SetFreeHook(nullptr);
  Reboot();
  StartSetup(true, entryPasswords);
}

void SecurityTest::OpenSecurity() {
  if (Browser().IsOpen()) Browser().Exit();
  ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kSecurityFormsetGuid), &kSecurityFormsetGuid));
}

// A missing prompt records a failure and returns EFI_NOT_FOUND, so it shows even when the caller
// ignores the status.
EFI_STATUS SecurityTest::Press(const std::u16string &prompt) {
  if (!Browser().SelectPrompt(prompt)) {
    ADD_FAILURE() << "no statement " << Narrow(prompt);
    return EFI_NOT_FOUND;
  }
  return Browser().Activate();
}

void SecurityTest::Type(std::initializer_list<std::u16string> texts) {
  for (const std::u16string &text : texts) {
    // A text is remembered once but queued each time: typing the same password twice gives two
    // dialog entries and one search pattern.
    if (std::find(typed_.begin(), typed_.end(), text) == typed_.end()) typed_.push_back(text);
    ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordTyped(passwords_, text.c_str()));
  }
}

// Unlike Type, this does not add to typed_, so the password searches do not look for these keys.
void SecurityTest::Keys(const std::u16string &keys) {
  ASSERT_EQ(EFI_SUCCESS, platform::QueuePasswordKeys(passwords_, keys.c_str()));
}

void SecurityTest::CreateAdminAndSave(const std::u16string &password) {
  OpenSecurity();
  // Both entries have to be queued before Press, which brings up the dialogs that use them.
  Type({password, password});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  SaveWithAChangedSetting();
}

void SecurityTest::SaveWithAChangedSetting() {
  ASSERT_TRUE(Browser().SelectPrompt(u"Physical Presence Interface"));
  ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
}

bool SecurityTest::Visible(const std::u16string &prompt) {
  for (const host::BrowserStatement &s : Browser().Statements()) {
    if (s.Prompt == prompt) return true;
  }
  return false;
}

bool SecurityTest::Grayed(const std::u16string &prompt) {
  for (const host::BrowserStatement &s : Browser().Statements()) {
    if (s.Prompt == prompt) return s.Grayed;
  }
  // Records a failure so that the false returned for a missing statement is not taken for an
  // enabled one.
  ADD_FAILURE() << "no statement " << Narrow(prompt);
  return false;
}

std::vector<std::u16string> SecurityTest::LastPopupLines() {
  std::vector<std::u16string> lines;
  UINTN count = platform::ShownDialogCount(popups_);
  // count is unsigned, so count - 1 would wrap to a huge index if no pop-up had been shown.
  if (count == 0) return lines;
  const platform::ShownDialog *d = platform::ShownDialogAt(popups_, count - 1);
  for (UINTN i = 0; i < d->LineCount; ++i) lines.push_back(d->Lines[i].Text);
  return lines;
}

std::u16string SecurityTest::LastPopupTitle() {
  UINTN count = platform::ShownDialogCount(popups_);
  return count == 0 ? u"" : platform::ShownDialogAt(popups_, count - 1)->Title;
}

void SecurityTest::SetSecurityOption(size_t offset, UINT8 value) {
  UINT32 attributes = 0;
  // value() throws when the variable does not exist. The attributes are kept for the write below,
  // because UEFI refuses to rewrite an existing variable with different ones.
  std::vector<UINT8> options = GetVariable(u"VO_SecurityOptions", SetupVariableGuid, &attributes).value();
  ASSERT_LT(offset, options.size());
  options[offset] = value;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_SecurityOptions", SetupVariableGuid, attributes, options));
}

void SecurityTest::ExpectNoPasswordIn(const std::vector<UINT8> &bytes, const std::string &what) {
  for (const std::u16string &text : typed_) {
    EXPECT_FALSE(Holds(bytes.data(), bytes.size(), text)) << what << " holds " << Narrow(text);
  }
}

void SecurityTest::ExpectNoPasswordInFiles() {
  std::ifstream file(NvPath(), std::ios::binary);
  std::vector<UINT8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that is missing or cannot be opened reads as empty and would pass the search without
  // having been checked.
  EXPECT_FALSE(bytes.empty());
  ExpectNoPasswordIn(bytes, NvPath());
}
