// One visit to Setup in one boot: the four formsets as tabs, driven through
// the host form browser model key by key, as a person drives the firmware's
// browser. Everything the driver sees (ExtractConfig, RouteConfig, the
// callbacks with their actions) comes from the browser model; this class
// only decides which browser operation a key stands for, asks the browser's
// own questions (save on leaving, load defaults) and draws.
//
// It also draws the dialogs of the SetupDialogProtocol stand-in (pop-ups,
// text entry) and of the PasswordDialogProtocol stand-in (masked password
// entry, message lists) over the form while the driver waits for them, and
// feeds the console's ConIn from the same keys.
//
//   setupsim::SetupSession session(boot, frontend);
//   session.Run();   // returns when Setup is left; a reset unwinds out of it
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend.h"
#include "platform/components/audio_alert/audio_alert.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/host/boot.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_database.h"
#include "setup_view.h"
#include "sim_texts.h"

namespace setupsim {

// A line of a box, with its look.
struct BoxLine {
  std::u32string Text;
  Style Look = Style::Box;
};

class SetupSession {
 public:
  SetupSession(host::Boot &boot, Frontend &frontend);
  SetupSession(const SetupSession &) = delete;
  SetupSession &operator=(const SetupSession &) = delete;
  ~SetupSession();

  // Opens the first tab and plays keys until Setup is left (Esc on a top
  // form, F10, or a callback's exit request). A reset requested by the
  // driver or the browser unwinds out of it (host::ResetRequest), as do
  // ScriptEnd and Interrupted from the frontend.
  void Run();

  // A halted machine: Lines in a box over the empty Setup screen, every key
  // taken and passed over. Only the end of the keys (ScriptEnd) or an
  // interrupt leaves it.
  [[noreturn]] void Halt(const std::u32string &title, const std::vector<std::u32string> &lines);

  // A message box with OK over the empty Setup screen, before Setup opens
  // (what a start path found).
  void Inform(const std::u32string &title, const std::vector<std::u32string> &lines) { Tell(title, lines); }

  // The start's wait (Startup Delay): Wait runs while the console's keys
  // come from the frontend, only those `takes` wants, and only before the
  // time the host's clock has run since the wait began (a terminal waits as
  // long in real time, a key script not at all).
  void RunStartupDelay(const std::function<bool(const Key &)> &takes, const std::function<void()> &wait);

  // Every save of this visit that failed (told to the user in a pop-up)
  // is counted in *Count as well, which outlives the session.
  void CountFailedSavesIn(size_t *count) { failedSaves_ = count; }

  // Text of a string of a package list in the language Setup is shown in.
  std::u32string String(EFI_HII_HANDLE handle, EFI_STRING_ID id) const;

 private:
  struct Tab {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_GUID Guid{};
    UINT16 Class = 0;
    EFI_STRING_ID TitleId = 0;
    std::u32string Title;
  };

  // --- screen and keys ---
  void ReadConsoleKeys();  // ConIn's keys come from WaitKey
  Key WaitKey();           // draws the form and the boxes over it, then waits
  void DrawForm(Screen &screen);
  // Keeps a box drawn over the form while it lives.
  // setup-sim's own texts in the language PlatformLang names now.
  Texts T() const;
  static void DrawConsole(Screen &screen, const host::Console &console);
  class Overlay {
   public:
    Overlay(SetupSession &session, std::function<void(Screen &)> draw);
    ~Overlay();

   private:
    SetupSession &session_;
  };

  // --- boxes ---
  // Buttons: returns the index chosen, or -1 for Esc. A button is also
  // chosen by typing its first letter.
  int Ask(const std::u32string &title, const std::vector<BoxLine> &lines, const std::vector<std::u32string> &buttons,
          size_t defaultButton);
  void Tell(const std::u32string &title, const std::vector<std::u32string> &lines);
  std::optional<size_t> Pick(const std::u32string &title, const std::vector<std::u32string> &options, size_t current);
  // A line of text of at most maxChars characters; `accept` filters the
  // characters typed.
  std::optional<std::u32string> Entry(const std::u32string &title, const std::vector<BoxLine> &lines, size_t maxChars,
                                      const std::function<bool(char32_t)> &accept);

  // --- what the keys do ---
  void FindTabs();
  // The language of the package list that PlatformLang asks for.
  std::string PlatformLanguage(const host::PackageListRecord &record) const;
  // Setup is drawn in the language PlatformLang names at each key: picking
  // one on Display Language shows it at once, as the firmware's browser does.
  void FollowPlatformLanguage();
  void OpenTab(size_t index);
  void SwitchTab(int delta);
  void Move(KeyCode code);
  void Change();             // Enter on the selection
  void Step(int direction);  // + and -: next or previous value
  void EditNumber(const host::IfrStatement &st, const std::u32string &prompt);
  void EditDateTime(const host::IfrStatement &st, const std::u32string &prompt);
  bool Escape();       // true when Setup is left
  bool SaveAndExit();  // true when Setup is left
  void LoadDefaults();
  // Asks about pending changes before the formset is left: true when it may
  // be left (saved or discarded), false to stay.
  bool SettlePending();
  // Tells, in one pop-up, what the saves since the last report failed to
  // store and why; nothing when every save went through.
  void ReportFailedSaves();

  // --- dialogs of the driver ---
  static VOID Present(VOID *context, const platform::ShownDialog *dialog, platform::DialogAnswer *answer);
  void PresentDialog(const platform::ShownDialog &dialog, platform::DialogAnswer &answer);
  // The password stand-in edits the entry itself: it asks for the box to be
  // drawn with so many '*', then for one key at a time.
  static VOID DrawPassword(VOID *context, const platform::ShownPasswordDialog *dialog, UINTN masked);
  static BOOLEAN ReadPasswordKey(VOID *context, CHAR16 *key);
  void DrawPasswordBox(Screen &screen) const;

  host::Boot &boot_;
  Frontend &frontend_;
  host::FormBrowser *browser_ = nullptr;
  platform::SetupDialogInstance *dialog_ = nullptr;
  platform::PasswordDialogInstance *passwordDialog_ = nullptr;
  platform::AudioAlertInstance *audio_ = nullptr;
  std::optional<platform::ShownPasswordDialog> passwordShown_;  // the password box last asked for
  UINTN passwordMasked_ = 0;
  std::vector<Tab> tabs_;
  size_t tab_ = 0;
  std::string language_;  // the language texts are drawn in
  std::vector<std::function<void(Screen &)>> overlays_;
  size_t top_ = 0;               // first statement shown
  bool followSelection_ = true;  // false once the keys scrolled past the questions
  EFI_FORM_ID topForm_ = 0;      // the form top_ belongs to
  std::u16string typed_;         // the text handed back to the dialog stand-in
  size_t failuresTold_ = 0;      // browser save failures already reported
  size_t *failedSaves_ = nullptr;
};

}  // namespace setupsim
