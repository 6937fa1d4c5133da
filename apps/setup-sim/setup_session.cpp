/*
 * Turns the user's keys into calls on the host's form browser and draws the result. Run finds the
 * tabs, opens the first and loops: WaitKey draws the form with the stacked overlays over it and
 * returns one key, which becomes a browser call such as MoveUp, SetValue or SubmitChangedStores.
 * An editor such as EditDateTime is a nested loop that pushes an Overlay and calls WaitKey itself,
 * so the form stays visible beneath it. The constructor hooks the session and its frontend into
 * the dialog, password, audio and console services, and the destructor has to unhook them.
 */
#include "setup_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "driver/content/form_packages.h"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "text.h"
#include "uefi/platform/audio_alert_protocol.h"
#include "uefi/platform/formset_handle_protocol.h"

namespace setupsim {
namespace {

constexpr char16_t kPlatformLangName[] = u"PlatformLang";
// The vendor GUID under which UEFI keeps its own variables, PlatformLang among them.
constexpr EFI_GUID kGlobalVariable = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

// The first supported language that begins with the wanted one, shortening
// the wanted tag subtag by subtag (the browser chooses the same way).
std::string BestLanguage(const std::vector<std::string> &supported, std::string wanted) {
  // With en-US wanted and en-GB and fr-FR supported, the first pass finds nothing, the tag shrinks
  // to en and en-GB is returned. A wanted tag that is empty or matches nothing gives the first
  // supported language.
  while (!wanted.empty()) {
    for (const std::string &s : supported) {
      if (s.size() >= wanted.size() && s.compare(0, wanted.size(), wanted) == 0) return s;
    }
    size_t dash = wanted.rfind('-');
    wanted = dash == std::string::npos ? std::string() : wanted.substr(0, dash);
  }
  return supported.empty() ? std::string() : supported.front();
}

std::u32string Decimal(UINT64 v) {
  std::u32string s;
  // The body runs once even for 0, which gives one digit and not an empty text.
  do {
    s.insert(s.begin(), static_cast<char32_t>(U'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

// As the browser shows a hexadecimal numeric: 0x and upper-case digits.
std::u32string Hex(UINT64 v) { return U"0x" + FromUtf16(host::HexDigits(v, 1, true)); }

// Takes digits alone, no sign or blank, and writes value only on success. In hex mode a 0x prefix
// is dropped when something follows it: 0x1F gives 31, while a bare 0x keeps its x and fails.
bool ParseNumber(const std::u32string &text, bool hex, UINT64 &value) {
  std::u32string digits = text;
  if (hex && digits.size() > 2 && digits[0] == U'0' && (digits[1] == U'x' || digits[1] == U'X')) digits.erase(0, 2);
  if (digits.empty()) return false;
  UINT64 v = 0;
  UINT64 base = hex ? 16 : 10;
  for (char32_t c : digits) {
    UINT64 d;
    if (c >= U'0' && c <= U'9') {
      d = c - U'0';
    } else if (hex && c >= U'a' && c <= U'f') {
      d = c - U'a' + 10;
    } else if (hex && c >= U'A' && c <= U'F') {
      d = c - U'A' + 10;
    } else {
      return false;
    }
    // Tested before the multiplication, which would wrap silently. In decimal 18446744073709551615
    // still passes, as (max - 5) / 10 equals the v reached so far; with 6 as the last digit the
    // limit is one lower and the number is refused.
    if (v > (UINT64(-1) - d) / base) return false;  // too large
    v = v * base + d;
  }
  value = v;
  return true;
}

int DaysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Keeps the index into kDays within 0 to 11.
  if (month < 1 || month > 12) return 31;
  // 2000 is a leap year by the 400 rule and 1900 is not, so February has 29 and 28 days.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// ------------------------------------------------------------------ set-up

SetupSession::SetupSession(host::Boot &boot, Frontend &frontend) : boot_(boot), frontend_(frontend) {
  host::HiiPlatform *hii = host::HiiPlatform::Of(boot_);
  // Thrown before a hook is set: the destructor does not run for an object whose constructor
  // throws, so nothing would take the hook back.
  if (hii == nullptr) throw std::runtime_error("this boot has no HII platform");
  browser_ = &hii->Browser();

  SetupDialogProtocol *dialog = nullptr;
  // The dialog, password and audio protocols are each optional. Where one is not found its pointer
  // stays null, and the destructor passes over it.
  if (boot_.BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, reinterpret_cast<VOID **>(&dialog)) ==
      EFI_SUCCESS) {
    dialog_ = platform::SetupDialogFromProtocol(dialog);
    platform::SetDialogPresenter(dialog_, &SetupSession::Present, this);
  }
  PasswordDialogProtocol *password = nullptr;
  if (boot_.BootServices()->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr,
                                           reinterpret_cast<VOID **>(&password)) == EFI_SUCCESS) {
    passwordDialog_ = platform::PasswordDialogFromProtocol(password);
    platform::PasswordPresenter presenter{&SetupSession::DrawPassword, &SetupSession::ReadPasswordKey, this};
    platform::SetPasswordPresenter(passwordDialog_, &presenter);
  }
  // The platform's alerts reach the user through the frontend.
  AudioAlertProtocol *audio = nullptr;
  if (boot_.BootServices()->LocateProtocol(&kAudioAlertProtocolGuid, nullptr, reinterpret_cast<VOID **>(&audio)) ==
      EFI_SUCCESS) {
    audio_ = platform::AudioAlertFromProtocol(audio);
    // A lambda without captures converts to a plain function pointer, so the frontend travels as
    // the context argument.
    platform::SetAudioSounder(
        audio_, [](VOID *context, platform::AudioSound sound) { static_cast<Frontend *>(context)->Sound(sound); },
        &frontend_);
  }
  ReadConsoleKeys();
}

void SetupSession::ReadConsoleKeys() {
  // Whatever reads ConIn gets the keys the user types next. Only programs
  // other than Setup read it (the diagnostics application, say): what they
  // wrote on ConOut is shown while they wait for the key.
  boot_.GetConsole().SetKeySource([this](host::Console &console) {
    // The console picture lies on top for this one wait. Being a local, the overlay is taken off
    // again even when WaitKey throws Interrupted or InputEnded.
    Overlay shown(*this, [&console](Screen &screen) { DrawConsole(screen, console); });
    EFI_INPUT_KEY key = ToInputKey(WaitKey());
    console.PushKey(key.ScanCode, key.UnicodeChar);
  });
}

void SetupSession::RunStartupDelay(const std::function<bool(const Key &)> &takes, const std::function<void()> &wait) {
  host::EventDispatcher &events = boot_.Events();
  const uint64_t begun = events.Now();
  const auto realBegun = std::chrono::steady_clock::now();
  boot_.GetConsole().SetKeySource([&](host::Console &console) {
    Overlay shown(*this, [&console](Screen &screen) { DrawConsole(screen, console); });
    // The host's clock is in 100 ns units and only runs on while the wait
    // waits: the terminal waits until real time has caught up with it.
    const auto due = realBegun + std::chrono::microseconds((events.Now() - begun) / 10);
    int columns = 80;
    int rows = 25;
    frontend_.Size(columns, rows);
    Screen screen(columns, rows);
    DrawForm(screen);
    for (const auto &draw : overlays_) draw(screen);
    // The drawing steps of WaitKey are repeated here because this wait has a deadline and a key
    // filter, which NextKey does not take. Without a key nothing is pushed on the console.
    std::optional<Key> key = frontend_.KeyBefore(screen, due, takes);
    if (!key) return;
    if (key->Is(KeyCode::Interrupt)) throw Interrupted{};
    if (key->Is(KeyCode::InputEnded)) throw InputEnded{};
    EFI_INPUT_KEY input = ToInputKey(*key);
    console.PushKey(input.ScanCode, input.UnicodeChar);
  });
  // The key source above refers to this call's locals and parameters, so it must not outlive the
  // call. The destructor of back puts the usual source in its place, whether wait returns or
  // throws.
  struct Back {
    SetupSession &session;
    ~Back() { session.ReadConsoleKeys(); }
  } back{*this};
  wait();
}

// Takes back what the constructor hooked in, since a later call would otherwise reach a destroyed
// session. browser_ needs no null check: a session that was constructed has one.
SetupSession::~SetupSession() {
  if (audio_ != nullptr) platform::SetAudioSounder(audio_, nullptr, nullptr);
  if (dialog_ != nullptr) platform::SetDialogPresenter(dialog_, nullptr, nullptr);
  if (passwordDialog_ != nullptr) platform::SetPasswordPresenter(passwordDialog_, nullptr);
  boot_.GetConsole().SetKeySource(nullptr);
  browser_->HoldStoresOf({});
}

// Rebuilds tabs_ from the form packages whose formset has a handle and a record in the HII
// database. A package without either is passed over, and a missing protocol leaves the list empty,
// on which Run throws.
void SetupSession::FindTabs() {
  tabs_.clear();
  host::HiiPlatform *hii = host::HiiPlatform::Of(boot_);
  FormsetHandleProtocol *handles = nullptr;
  if (boot_.BootServices()->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, reinterpret_cast<VOID **>(&handles)) !=
      EFI_SUCCESS) {
    return;
  }
  std::vector<host::IfrFormset> formsets;
  for (const FormPackage &package : kFormPackages) {
    EFI_HII_HANDLE handle = handles->GetFormsetHiiHandle(package.FormsetGuid);
    const host::PackageListRecord *record = handle != nullptr ? hii->Database().Find(handle) : nullptr;
    if (record == nullptr) continue;
    // Has to come before the titles are read below, as String looks texts up in language_. The
    // first package found settles the language for the tabs after it.
    if (language_.empty()) language_ = PlatformLanguage(*record);
    for (const host::IfrFormset &formset : hii->Database().Formsets(*record)) {
      if (!GuidEquals(formset.Guid, *package.FormsetGuid)) continue;
      tabs_.push_back(Tab{handle, formset.Guid, formset.Class, formset.Title, String(handle, formset.Title)});
    }
  }
  // Tabs stand in order of their formset class; the stable sort keeps those of equal class in the
  // order they were found.
  std::stable_sort(tabs_.begin(), tabs_.end(), [](const Tab &a, const Tab &b) { return a.Class < b.Class; });
}

std::string SetupSession::PlatformLanguage(const host::PackageListRecord &record) const {
  char lang[64] = {};
  // One byte less than the buffer is offered, so the last byte stays zero. strnlen then ends the
  // text at the first NUL or at size, whether or not the variable holds a terminator. If the read
  // fails, wanted stays empty and BestLanguage takes the first supported language.
  UINTN size = sizeof lang - 1;
  std::string wanted;
  if (boot_.RuntimeServices()->GetVariable(kPlatformLangName, &kGlobalVariable, nullptr, &size, lang) == EFI_SUCCESS) {
    wanted.assign(lang, strnlen(lang, size));
  }
  return BestLanguage(host::HiiPlatform::Of(boot_)->Database().Languages(record), wanted);
}

void SetupSession::FollowPlatformLanguage() {
  host::HiiPlatform *hii = host::HiiPlatform::Of(boot_);
  const host::PackageListRecord *record =
      hii != nullptr && !tabs_.empty() ? hii->Database().Find(tabs_.front().Handle) : nullptr;
  if (record == nullptr) return;
  std::string language = PlatformLanguage(*record);
  // WaitKey calls this before each picture, so the usual case ends here. On a change language_ is
  // set first, because String reads it when the tab titles are fetched again.
  if (language == language_) return;
  language_ = language;
  for (Tab &tab : tabs_) tab.Title = String(tab.Handle, tab.TitleId);
  if (browser_ != nullptr) browser_->SetLanguage(language_);
}

std::u32string SetupSession::String(EFI_HII_HANDLE handle, EFI_STRING_ID id) const {
  host::HiiPlatform *hii = host::HiiPlatform::Of(boot_);
  const host::PackageListRecord *record = hii != nullptr ? hii->Database().Find(handle) : nullptr;
  // An unknown handle and id 0 give an empty text. Otherwise language_ is tried first and then the
  // list's first language, so that a string missing from a translation still shows.
  if (record == nullptr || id == 0) return U"";
  std::u16string text;
  if (hii->Database().LookUpString(*record, language_, id, text)) return FromUtf16(text);
  std::vector<std::string> languages = hii->Database().Languages(*record);
  if (!languages.empty() && hii->Database().LookUpString(*record, languages.front(), id, text)) {
    return FromUtf16(text);
  }
  return U"";
}

// ------------------------------------------------------------------ screen

Texts SetupSession::T() const {
  char lang[64] = {};
  UINTN size = sizeof lang - 1;
  if (boot_.RuntimeServices()->GetVariable(const_cast<CHAR16 *>(kPlatformLangName), &kGlobalVariable, nullptr, &size,
                                           lang) != EFI_SUCCESS) {
    // When the buffer is too small GetVariable stores the size it needs here, which may be larger
    // than lang; without the reset strnlen could read past the array.
    size = 0;
  }
  return Texts::For(std::string_view(lang, strnlen(lang, size)));
}

// The console's text screen, as a program that writes on ConOut shows it,
// over the whole screen.
void SetupSession::DrawConsole(Screen &screen, const host::Console &console) {
  // Blanks out the form drawn before, as the console's rows may be fewer or shorter than the
  // screen's.
  for (int r = 0; r < screen.Rows(); ++r) screen.Fill(r, 0, screen.Columns(), Style::Normal);
  std::vector<std::u16string> rows = console.Screen();
  for (size_t r = 0; r < rows.size() && static_cast<int>(r) < screen.Rows(); ++r) {
    screen.Put(static_cast<int>(r), 0, FromUtf16(rows[r]), Style::Normal, screen.Columns());
  }
}

SetupSession::Overlay::Overlay(SetupSession &session, std::function<void(Screen &)> draw) : session_(session) {
  session_.overlays_.push_back(std::move(draw));
}

// Removes the last entry, whichever overlay that is, so overlays must be destroyed in the reverse
// order of their making. Scoped locals do that by themselves.
SetupSession::Overlay::~Overlay() { session_.overlays_.pop_back(); }

// Each turn asks for the size and builds a new Screen, so a Resize needs no more than another
// turn. The language is followed before drawing, so that a change made by the last key shows in
// this picture. An interrupt and the end of input leave as exceptions, which unwind open editors
// and Run alike.
Key SetupSession::WaitKey() {
  for (;;) {
    int columns = 80;
    int rows = 25;
    frontend_.Size(columns, rows);
    FollowPlatformLanguage();
    Screen screen(columns, rows);
    DrawForm(screen);
    for (const auto &draw : overlays_) draw(screen);
    Key key = frontend_.NextKey(screen);
    if (key.Is(KeyCode::Resize)) continue;
    if (key.Is(KeyCode::Interrupt)) throw Interrupted{};
    if (key.Is(KeyCode::InputEnded)) throw InputEnded{};
    return key;
  }
}

void SetupSession::DrawForm(Screen &screen) {
  SetupView view;
  const Texts texts = T();
  view.Title = texts(kTextTitle);
  view.Legend = {{U"\u2191\u2193", texts(kTextKeySelectItem)},
                 {U"\u2190\u2192", texts(kTextKeySelectMenu)},
                 {texts(kTextKeyEnter), texts(kTextKeySelectChange)},
                 {U"+/-", texts(kTextKeyChangeValue)},
                 {texts(kTextKeyEsc), texts(kTextKeyBackExit)},
                 {U"F9", texts(kTextKeySetupDefaults)},
                 {U"F10", texts(kTextKeySaveExit)},
                 {U"PgUp/PgDn", texts(kTextKeyPage)}};
  for (const Tab &tab : tabs_) view.Tabs.push_back(tab.Title);
  view.ActiveTab = tab_;
  if (browser_->IsOpen()) {
    // A scroll position means something for one form alone, so another form starts at its first
    // line with the view following the selection.
    if (browser_->FormId() != topForm_) {
      topForm_ = browser_->FormId();
      top_ = 0;
      followSelection_ = true;
    }
    view.FormTitle = FromUtf16(browser_->FormTitle());
    std::vector<host::BrowserStatement> statements = browser_->Statements();
    for (const host::BrowserStatement &s : statements) {
      view.Statements.push_back(
          ViewStatement{s.OpCode, FromUtf16(s.Prompt), FromUtf16(s.Value), s.Grayed, s.Selectable});
    }
    size_t selected = browser_->Selected();
    // The index may lie past the statements, as on an empty form; the view then gets no selection
    // and no help text.
    if (selected < statements.size()) {
      view.Selected = selected;
      view.Help = FromUtf16(statements[selected].Help);
    }
  }
  view.FollowSelection = followSelection_;
  if (browser_->IsOpen() && browser_->HasPendingChanges()) view.Status = texts(kTextConfigurationChanged);
  DrawSetup(screen, view, top_);
}

// ------------------------------------------------------------------ keys

void SetupSession::Run() {
  FindTabs();
  if (tabs_.empty()) throw std::runtime_error("the Setup driver registered no formsets");
  // The tabs are one browser session: the tab shown holds the varstores its
  // questions bind and those the other tabs bind, so that a save carries
  // them all. Stores that no question binds are held by none, as on the
  // firmware's browser: the machine-data editors keep their edits pending
  // in the driver.
  std::vector<EFI_HII_HANDLE> handles;
  for (const Tab &tab : tabs_) handles.push_back(tab.Handle);
  // Set before the first tab opens, so that the browser knows the whole list of handles by then.
  browser_->HoldStoresOf(handles);
  OpenTab(0);
  for (;;) {
    if (!browser_->IsOpen()) return;  // left by a callback's request
    ReportFailedSaves();              // a save the driver started (Save Changes and Exit) included
    Key key = WaitKey();
    switch (key.Code) {
      case KeyCode::Up:
      case KeyCode::Down:
      case KeyCode::PgUp:
      case KeyCode::PgDn:
      case KeyCode::Home:
      case KeyCode::End: Move(key.Code); break;
      case KeyCode::Left: SwitchTab(-1); break;
      case KeyCode::Right: SwitchTab(1); break;
      case KeyCode::Enter: Change(); break;
      case KeyCode::Esc:
        if (Escape()) return;
        break;
      case KeyCode::F9: LoadDefaults(); break;
      case KeyCode::F10:
        if (SaveAndExit()) return;
        break;
      case KeyCode::Char:
        if (key.Ch == U'+') Step(1);
        if (key.Ch == U'-') Step(-1);
        // Change uses Activate for the opcodes that have no editor here, so the opcode test keeps
        // Space from setting off anything but a checkbox.
        if (key.Ch == U' ') {
          const host::IfrStatement *st = browser_->SelectedStatement();
          if (st != nullptr && st->OpCode == EFI_IFR_CHECKBOX_OP) browser_->Activate();
        }
        break;
      default: break;
    }
  }
}

void SetupSession::OpenTab(size_t index) {
  tab_ = index;
  top_ = 0;
  EFI_STATUS status = browser_->Open(tabs_[index].Handle, &tabs_[index].Guid);
  topForm_ = browser_->IsOpen() ? browser_->FormId() : 0;
  // Open can report an error and still leave a form open, so the message is kept for the case
  // where none is. After it Run finds the browser closed and returns.
  if (status != EFI_SUCCESS && !browser_->IsOpen()) { Tell(tabs_[index].Title, {T()(kTextCannotOpen)}); }
}

void SetupSession::SwitchTab(int delta) {
  if (tabs_.size() < 2) return;
  // The tabs are one session: what is pending goes along to the next tab
  // and is saved or discarded with everything else when Setup is left.
  std::vector<host::FormBrowser::CarriedStore> carried;
  // The order matters: the pending stores are collected while the old tab is open, and handed back
  // once the new one is.
  if (browser_->IsOpen()) {
    carried = browser_->PendingStores();
    browser_->Exit();
  }
  size_t count = tabs_.size();
  // Wraps at both ends, and adding count keeps the unsigned index from dropping below 0. With 4
  // tabs, Left from tab 0 gives (0 + 4 - 1) % 4 = 3 and Right from tab 3 gives 0.
  OpenTab(delta > 0 ? (tab_ + 1) % count : (tab_ + count - 1) % count);
  if (browser_->IsOpen()) browser_->CarryPendingStores(carried);
}

bool SetupSession::SettlePending() {
  if (!browser_->HasPendingChanges()) return true;
  int answer = Ask(U"", {BoxLine{T()(kTextLeaveWithChanges), Style::Box}}, {T()(kTextYes), T()(kTextNo)}, 0);
  // Esc comes back as -1 and stays with the changes still pending. Yes is 0 and saves, No is 1 and
  // discards; a save that fails is reported and also stays.
  if (answer < 0) return false;
  if (answer == 0) {
    if (EFI_ERROR(browser_->SubmitChangedStores())) {
      ReportFailedSaves();
      return false;
    }
  } else {
    browser_->Discard();
  }
  return true;
}

void SetupSession::Move(KeyCode code) {
  // Bounds the Home and End loops, so that they finish even if the browser kept reporting a
  // successful move.
  size_t limit = browser_->Statements().size() + 1;
  int columns = 80;
  int rows = 25;
  frontend_.Size(columns, rows);
  // One row less than the body, and at least 1: a body of 20 rows gives 19, a body of 1 row gives
  // 1.
  size_t page = static_cast<size_t>(std::max(1, BodyRows(Screen(columns, rows)) - 1));
  // The selection moves when it can; where it cannot (text after the last
  // question, or a page of text alone) the view scrolls instead, so that
  // every line of a form can be brought on screen. DrawSetup keeps top_
  // within the form.
  size_t before = browser_->Selected();
  size_t moved = 0;
  // top_ is unsigned, so going back stops at 0: from 3, a move of -5 gives 0 and not a huge
  // number. Clearing followSelection_ lets the view leave the selected question.
  auto scroll = [&](ptrdiff_t rowsToMove) {
    if (rowsToMove < 0) {
      size_t back = static_cast<size_t>(-rowsToMove);
      top_ = top_ > back ? top_ - back : 0;
    } else {
      top_ += static_cast<size_t>(rowsToMove);
    }
    followSelection_ = false;
  };
  switch (code) {
    case KeyCode::Up:
      if (browser_->MoveUp()) ++moved;
      if (moved == 0) scroll(-1);
      break;
    case KeyCode::Down:
      if (browser_->MoveDown()) ++moved;
      if (moved == 0) scroll(1);
      break;
    case KeyCode::PgUp:
      for (; moved < page && browser_->MoveUp(); ++moved) {}
      if (moved == 0) scroll(-static_cast<ptrdiff_t>(page));
      break;
    case KeyCode::PgDn:
      for (; moved < page && browser_->MoveDown(); ++moved) {}
      if (moved == 0) scroll(static_cast<ptrdiff_t>(page));
      break;
    case KeyCode::Home:
      for (; moved < limit && browser_->MoveUp(); ++moved) {}
      if (moved == 0) scroll(-static_cast<ptrdiff_t>(limit));
      break;
    case KeyCode::End:
      for (; moved < limit && browser_->MoveDown(); ++moved) {}
      if (moved == 0) scroll(static_cast<ptrdiff_t>(limit));
      break;
    default: break;
  }
  // The index is compared as well, so that a selection which changed without a reported move is
  // followed too.
  if (moved > 0 || browser_->Selected() != before) followSelection_ = true;
}

void SetupSession::Change() {
  size_t index = browser_->Selected();
  std::vector<host::BrowserStatement> statements = browser_->Statements();
  const host::IfrStatement *st = browser_->SelectedStatement();
  if (index >= statements.size() || st == nullptr) return;
  const host::BrowserStatement &shown = statements[index];
  if (shown.Grayed || !shown.Selectable) return;
  std::u32string prompt = FromUtf16(shown.Prompt);
  switch (st->OpCode) {
    case EFI_IFR_ONE_OF_OP: {
      std::vector<host::BrowserOption> options = browser_->Options();
      UINT64 current = 0;
      browser_->QuestionValue(st->QuestionId, current);
      std::vector<std::u32string> texts;
      // Stays 0 when no option has the current value, and the list then opens on the first.
      // Picking that one still writes, because the test below compares values and not positions.
      size_t at = 0;
      for (size_t i = 0; i < options.size(); ++i) {
        texts.push_back(FromUtf16(options[i].Text));
        if (options[i].Value == current) at = i;
      }
      std::optional<size_t> picked = Pick(prompt, texts, at);
      if (picked && options[*picked].Value != current) browser_->SetValue(options[*picked].Value);
      break;
    }
    case EFI_IFR_NUMERIC_OP: EditNumber(*st, prompt); break;
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP: EditDateTime(*st, prompt); break;
    case EFI_IFR_STRING_OP: {
      // Width is in bytes and a UTF-16 unit takes two: a Width of 40 without a MaxSize allows 20
      // characters.
      size_t maxChars = st->MaxSize != 0 ? st->MaxSize : st->Width / 2;
      std::optional<std::u32string> text =
          Entry(prompt, {BoxLine{T()(kTextEnterText), Style::Box}}, maxChars, [](char32_t) { return true; });
      if (!text) break;
      std::u16string wide = ToUtf16(*text);
      // The buffer has the question's full Width and starts as zeros, so a shorter text leaves
      // nothing of the old one behind. Units go in low byte first, A as 41 00, and one that would
      // not fit whole is dropped.
      std::vector<UINT8> bytes(st->Width, 0);
      for (size_t i = 0; i < wide.size() && 2 * i + 1 < bytes.size(); ++i) {
        bytes[2 * i] = static_cast<UINT8>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<UINT8>(wide[i] >> 8);
      }
      browser_->SetQuestionBytes(st->QuestionId, bytes);
      break;
    }
    default: browser_->Activate(); break;
  }
}

void SetupSession::Step(int direction) {
  const host::IfrStatement *st = browser_->SelectedStatement();
  size_t index = browser_->Selected();
  std::vector<host::BrowserStatement> statements = browser_->Statements();
  if (st == nullptr || index >= statements.size() || statements[index].Grayed) return;
  UINT64 current = 0;
  browser_->QuestionValue(st->QuestionId, current);
  switch (st->OpCode) {
    case EFI_IFR_ONE_OF_OP: {
      std::vector<host::BrowserOption> options = browser_->Options();
      if (options.empty()) return;
      size_t at = 0;
      for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].Value == current) at = i;
      }
      // Wraps round the list; size() - 1 forward is one step back without an unsigned underflow.
      // With 3 options at 0, + gives (0 + 3 + 1) % 3 = 1 and - gives (0 + 3 + 2) % 3 = 2. A single
      // option leads back to itself and writes nothing.
      size_t next = (at + options.size() + (direction > 0 ? 1 : options.size() - 1)) % options.size();
      if (next != at) browser_->SetValue(options[next].Value);
      break;
    }
    case EFI_IFR_NUMERIC_OP: {
      UINT64 step = st->Step != 0 ? st->Step : 1;
      // Both limits at 0 mean that the question has no range.
      bool ranged = st->Minimum != 0 || st->Maximum != 0;
      UINT64 next = current;
      if (direction > 0) {
        next = ranged && current + step > st->Maximum ? st->Maximum : current + step;
      } else {
        // Numbers stop at the low end instead of wrapping as options do. current < step is tested
        // first because the subtraction is unsigned: 3 with a step of 5 goes to Minimum, or to 0
        // without a range.
        next = current < step || (ranged && current - step < st->Minimum) ? (ranged ? st->Minimum : 0) : current - step;
      }
      if (next != current) browser_->SetValue(next);
      break;
    }
    case EFI_IFR_CHECKBOX_OP: browser_->Activate(); break;
    default: break;
  }
}

void SetupSession::EditNumber(const host::IfrStatement &st, const std::u32string &prompt) {
  bool hex = (st.Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX;
  bool ranged = st.Minimum != 0 || st.Maximum != 0;
  auto shown = [&](UINT64 v) { return hex ? Hex(v) : Decimal(v); };
  std::vector<BoxLine> lines;
  UINT64 current = 0;
  if (browser_->QuestionValue(st.QuestionId, current)) {
    lines.push_back(BoxLine{T()(kTextCurrentValue, shown(current)), Style::Box});
  }
  if (ranged) lines.push_back(BoxLine{T()(kTextRange, shown(st.Minimum), shown(st.Maximum)), Style::Box});
  if (st.Step > 1) lines.push_back(BoxLine{T()(kTextStep, shown(st.Step)), Style::Box});
  lines.push_back(BoxLine{T()(hex ? kTextTypeHex : kTextTypeValue), Style::Hint});
  // Hex leaves room for 0x and two digits a byte: a Width of 2 gives 6, enough for 0xFFFF. In
  // decimal the largest 64-bit number has 20 digits.
  size_t maxChars = hex ? 2 + 2 * static_cast<size_t>(std::max<UINT16>(st.Width, 1)) : 20;
  // Judges one character at a time, so an x in the wrong place gets through here and is refused by
  // ParseNumber.
  auto accept = [hex](char32_t c) {
    return (c >= U'0' && c <= U'9') ||
           (hex && ((c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') || c == U'x' || c == U'X'));
  };
  for (;;) {
    std::optional<std::u32string> text = Entry(prompt, lines, maxChars, accept);
    // No text or an empty one leaves the question as it was. A number that is refused below leads
    // to a message and a new entry instead.
    if (!text || text->empty()) return;
    UINT64 value = 0;
    if (!ParseNumber(*text, hex, value) || (ranged && (value < st.Minimum || value > st.Maximum))) {
      Tell(prompt, {T()(kTextOutOfRange), ranged ? T()(kTextRange, shown(st.Minimum), shown(st.Maximum)) : U""});
      continue;
    }
    // Steps count from Minimum and not from 0: with Minimum 5 and Step 10, 25 passes and 20 does
    // not. The range test comes before this, so the subtraction cannot go below 0.
    if (st.Step > 1 && (value - st.Minimum) % st.Step != 0) {
      Tell(prompt, {T()(kTextStepMultiple, shown(st.Minimum), shown(st.Step))});
      continue;
    }
    browser_->SetValue(value);
    return;
  }
}

void SetupSession::EditDateTime(const host::IfrStatement &st, const std::u32string &prompt) {
  struct Field {
    int Value;
    int Min;
    int Max;
    size_t Digits;
  };
  bool date = st.OpCode == EFI_IFR_DATE_OP;
  UINT64 raw = 0;
  browser_->QuestionValue(st.QuestionId, raw);
  std::vector<Field> fields;
  // raw holds the stored bytes with the first one lowest. A date has the year in the low 16 bits,
  // then month and day, so 15 March 2024 is 0x0F0307E8; a time has hour, minute and second from
  // the lowest byte up. fields is in the order shown: month, day, year or hour, minute, second.
  if (date) {
    fields = {{static_cast<int>((raw >> 16) & 0xFF), 1, 12, 2},
              {static_cast<int>((raw >> 24) & 0xFF), 1, 31, 2},
              {static_cast<int>(raw & 0xFFFF), 1, 9999, 4}};
  } else {
    fields = {{static_cast<int>(raw & 0xFF), 0, 23, 2},
              {static_cast<int>((raw >> 8) & 0xFF), 0, 59, 2},
              {static_cast<int>((raw >> 16) & 0xFF), 0, 59, 2}};
  }
  // Editing starts from values in range whatever was stored. If the question could not be read,
  // raw is 0 and the box shows 01/01/0001 or 00:00:00.
  for (Field &f : fields) f.Value = std::clamp(f.Value, f.Min, f.Max);
  char32_t separator = date ? U'/' : U':';
  size_t at = 0;
  std::u32string typing;

  // Refers to fields and at, so the loop below just changes them and the next WaitKey draws the
  // new state. Declared after them, it is destroyed before them.
  Overlay overlay(*this, [&](Screen &screen) {
    std::u32string hint = T()(kTextDateTimeHint);
    BoxArea area = DrawBox(screen, prompt, static_cast<int>(ColumnsOf(hint)), 3);
    std::u32string line;
    // Start and length of each field in the line, used to highlight the one being edited. For
    // 03/15/2024 they are (0, 2), (3, 2) and (6, 4).
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line.push_back(separator);
      std::u32string digits = Decimal(static_cast<UINT64>(fields[i].Value));
      while (digits.size() < fields[i].Digits) digits.insert(digits.begin(), U'0');
      spans.emplace_back(line.size(), digits.size());
      line += digits;
    }
    int left = area.Left + std::max(0, (area.Columns - static_cast<int>(line.size())) / 2);
    screen.Put(area.Top, left, line, Style::Box);
    screen.Restyle(area.Top, left + static_cast<int>(spans[at].first), static_cast<int>(spans[at].second),
                   Style::BoxSelected);
    screen.Put(area.Top + 2, area.Left, hint, Style::Hint, area.Columns);
  });
  for (;;) {
    Key key = WaitKey();
    Field &f = fields[at];
    switch (key.Code) {
      case KeyCode::Left:
        at = (at + fields.size() - 1) % fields.size();
        // Digits typed so far belong to the field being left; kept, they would run on into the
        // next one.
        typing.clear();
        break;
      case KeyCode::Right:
      case KeyCode::Tab:
        at = (at + 1) % fields.size();
        typing.clear();
        break;
      // Up and Down wrap within the field and carry nothing over: minute 59 goes to 0 and the hour
      // stays.
      case KeyCode::Up: f.Value = f.Value >= f.Max ? f.Min : f.Value + 1; break;
      case KeyCode::Down: f.Value = f.Value <= f.Min ? f.Max : f.Value - 1; break;
      case KeyCode::Esc: return;
      case KeyCode::Enter: {
        // The day field allows 31 in every month, so day, month and year are checked together
        // here. 02/30 is refused, and as break ends just the switch, the editor stays open with
        // its fields unchanged.
        if (date && fields[1].Value > DaysIn(fields[0].Value, fields[2].Value)) {
          Tell(prompt, {T()(kTextDayNotInMonth)});
          break;
        }
        std::vector<UINT8> bytes;
        if (date) {
          // The layout read above, lowest byte first: 15 March 2024 goes back as E8 07 03 0F.
          bytes = {static_cast<UINT8>(fields[2].Value & 0xFF), static_cast<UINT8>(fields[2].Value >> 8),
                   static_cast<UINT8>(fields[0].Value), static_cast<UINT8>(fields[1].Value)};
        } else {
          bytes = {static_cast<UINT8>(fields[0].Value), static_cast<UINT8>(fields[1].Value),
                   static_cast<UINT8>(fields[2].Value)};
        }
        browser_->SetQuestionBytes(st.QuestionId, bytes);
        return;
      }
      case KeyCode::Char:
        if (key.Ch == U'+') f.Value = f.Value >= f.Max ? f.Min : f.Value + 1;
        if (key.Ch == U'-') f.Value = f.Value <= f.Min ? f.Max : f.Value - 1;
        if (key.Ch >= U'0' && key.Ch <= U'9') {
          typing.push_back(key.Ch);
          int typed = 0;
          for (char32_t c : typing) typed = typed * 10 + static_cast<int>(c - U'0');
          // The clamped value is shown after each digit while typing keeps the digits as entered:
          // for a month, 1 shows 01, and a 5 after it makes 15, cut to 12. A full field passes on
          // to the next, so 03152024 types a whole date.
          f.Value = std::clamp(typed, f.Min, f.Max);
          if (typing.size() >= f.Digits) {
            typing.clear();
            at = (at + 1) % fields.size();
          }
        }
        break;
      default: break;
    }
  }
}

bool SetupSession::Escape() {
  if (browser_->FormDepth() > 1 || browser_->HasPendingChanges()) {
    // With any status but EFI_NOT_READY the browser has dealt with the key itself, and Setup is
    // left just when that closed it.
    if (browser_->Back() != EFI_NOT_READY) return !browser_->IsOpen();
    // The top form with changes pending: save or discard them, or stay.
    if (!SettlePending()) return false;
    browser_->Exit();
    return true;
  }
  // Nothing pending: leaving Setup is asked for all the same.
  int answer = Ask(U"", {BoxLine{T()(kTextExitSetupQuestion), Style::Box}}, {T()(kTextYes), T()(kTextNo)}, 0);
  // No is 1 and Esc is -1, so both stay.
  if (answer != 0) return false;
  browser_->Exit();
  return true;
}

bool SetupSession::SaveAndExit() {
  int answer = Ask(U"", {BoxLine{T()(kTextSaveAndExitQuestion), Style::Box}}, {T()(kTextYes), T()(kTextNo)}, 0);
  if (answer != 0) return false;
  // Leaving Setup saved: everything the session holds goes, as the
  // platform's exit service saves it, also what the driver wrote into the
  // browser's data without a question changing (its pending-change mark).
  if (EFI_ERROR(browser_->SubmitChangedStores())) {
    ReportFailedSaves();
    return false;
  }
  if (browser_->IsOpen()) browser_->Exit();
  return true;
}

void SetupSession::LoadDefaults() {
  int answer = Ask(U"", {BoxLine{T()(kTextLoadDefaultsQuestion), Style::Box}}, {T()(kTextYes), T()(kTextNo)}, 0);
  // No save follows here. Setup stays open, and what is pending afterwards is settled by F10 or
  // Esc like other changes.
  if (answer == 0) browser_->LoadDefaults();
}

}  // namespace setupsim
