// Fixture for the password and security-restore flows on a whole host
// platform: the Security formset in the host browser, the scripted password
// and pop-up dialogs, and a free hook that fails the test when any freed
// pool buffer still holds a password the test typed.
#pragma once

#include <string>
#include <vector>

#include "driver/content/form_packages.h"
#include "platform/components/audio_alert/audio_alert.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_service/password_service.h"
#include "tests/support/setup_fixture.h"

class SecurityTest : public SetupTest {
 protected:
  host::PlatformProfile Profile() override;
  void SetUp() override;
  void TearDown() override;

  // Starts the driver and gives the platform's "ready" signal (unless
  // InfoReady is false: the System Information fill then never runs); finds
  // the stand-ins of this boot and arms the free hook. EntryPasswords are
  // typed into the Setup-entry password prompt the signal brings when an
  // Administrator password is set, one per try (none: it is cancelled).
  void StartSetup(bool infoReady = true, const std::vector<std::u16string> &entryPasswords = {});
  void RebootSetup(const std::vector<std::u16string> &entryPasswords = {});
  void OpenSecurity();
  // Selects the statement with Prompt on the current form and presses Enter.
  EFI_STATUS Press(const std::u16string &prompt);
  // Queues what the user types into the next password dialogs (each text
  // followed by Enter); every text is remembered for the free hook.
  void Type(std::initializer_list<std::u16string> texts);
  void Keys(const std::u16string &keys);
  // Creates and saves an Administrator password through the browser.
  void CreateAdminAndSave(const std::u16string &password);
  // F10 as the firmware's browser saves: only when a question changed (a
  // password alone changes none), so the user also switches "Physical
  // Presence Interface" on Password Settings first.
  void SaveWithAChangedSetting();

  bool Visible(const std::u16string &prompt);
  bool Grayed(const std::u16string &prompt);
  std::vector<std::u16string> LastPopupLines();
  std::u16string LastPopupTitle();
  UINTN PopupCount() { return platform::ShownDialogCount(popups_); }
  const platform::ShownPasswordDialog *PasswordDialog(UINTN index) {
    return platform::ShownPasswordDialogAt(passwords_, index);
  }
  UINTN PasswordDialogCount() { return platform::ShownPasswordDialogCount(passwords_); }
  PasswordServiceProtocol *Service() { return service_; }
  platform::AudioAlertActivity Alerts() { return platform::GetAudioAlertActivity(audio_); }
  // Sets bytes of the stored VO_SecurityOptions.
  void SetSecurityOption(size_t offset, UINT8 value);
  // True when no file the host wrote holds any typed password.
  void ExpectNoPasswordInFiles();
  void ExpectNoPasswordIn(const std::vector<UINT8> &bytes, const std::string &what);

  UINT8 jumperAnswer_ = 0;
  std::vector<std::u16string> typed_;
  platform::SetupDialogInstance *popups_ = nullptr;
  platform::PasswordDialogInstance *passwords_ = nullptr;
  platform::AudioAlertInstance *audio_ = nullptr;
  PasswordServiceProtocol *service_ = nullptr;
};
