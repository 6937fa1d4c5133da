#include "terminal.h"

#include "setup_view.h"
#include "text.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace setupsim {
namespace {

// Nothing here resets it, so once a stop signal has arrived every later NextKey call reports
// Interrupt as well.
volatile std::sig_atomic_t gStopSignal = 0;
bool gActive = false;
bool gUtf8 = true;  // the locale's character set can show what the screen holds

// What stands for a character the terminal's character set lacks.
wchar_t Shown(char32_t ch) {
  if (gUtf8 || ch < 0x80) return static_cast<wchar_t>(ch);
  switch (ch) {
    case U'\u2500': return L'-';
    case U'\u2502': return L'|';
    // clang-format off
    case U'\u250C': case U'\u2510': case U'\u2514': case U'\u2518': case U'\u252C': case U'\u2534': return L'+';
    case U'\u25BA': case U'\u2192': return L'>';
    // clang-format on
    case U'\u2190': return L'<';
    case U'\u25B2':
    case U'\u2191': return L'^';
    case U'\u25BC':
    case U'\u2193': return L'v';
    default: return L'?';
  }
}

void OnStopSignal(int signal) { gStopSignal = signal; }

// True when standard input can give no more keys: the terminal was closed
// (no hangup signal comes when it is not the controlling terminal) or hung
// up. curses reports that as a timeout, so the key reader would go round
// for ever.
bool InputIsGone() {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) < 0) return errno != EINTR;
  return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A crash leaves the terminal usable, then dies as it would have.
void OnFatalSignal(int signal) {
  if (gActive) endwin();
  // With the default action back in place, the raised signal ends the process instead of entering
  // this handler again.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// clang-format off
enum Pair : short { kTitle = 1, kTab, kTabActive, kBody, kSelected, kGrayed, kHelp, kLegend, kLegendKey, kBox,
                    kBoxSelected, kField, kHint, kFrame, kSubtitle, kValue };
// clang-format on

attr_t AttributeOf(Style look) {
  switch (look) {
    case Style::TitleBar: return COLOR_PAIR(kTitle) | A_BOLD;
    case Style::Tab: return COLOR_PAIR(kTab);
    case Style::TabActive: return COLOR_PAIR(kTabActive) | A_BOLD;
    case Style::FormTitle: return COLOR_PAIR(kFrame) | A_BOLD;
    case Style::Frame: return COLOR_PAIR(kFrame);
    case Style::Statement: return COLOR_PAIR(kBody);
    case Style::Subtitle: return COLOR_PAIR(kSubtitle) | A_BOLD;
    case Style::Selected: return COLOR_PAIR(kSelected) | A_BOLD;
    case Style::Grayed: return COLOR_PAIR(kGrayed) | A_DIM;
    case Style::Value: return COLOR_PAIR(kValue);
    case Style::Help: return COLOR_PAIR(kHelp);
    case Style::Legend: return COLOR_PAIR(kLegend);
    case Style::LegendKey: return COLOR_PAIR(kLegendKey) | A_BOLD;
    case Style::Box: return COLOR_PAIR(kBox);
    case Style::BoxSelected: return COLOR_PAIR(kBoxSelected) | A_BOLD;
    case Style::Field: return COLOR_PAIR(kField);
    case Style::Hint: return COLOR_PAIR(kHint);
    case Style::Normal:
    default: return COLOR_PAIR(kBody);
  }
}

// Without colours: what stands out must still stand out.
attr_t MonochromeOf(Style look) {
  switch (look) {
    case Style::TitleBar:
    case Style::TabActive:
    case Style::Selected:
    case Style::BoxSelected:
    case Style::Field: return A_REVERSE;
    case Style::Grayed: return A_DIM;
    case Style::Subtitle:
    case Style::LegendKey:
    case Style::FormTitle: return A_BOLD;
    default: return A_NORMAL;
  }
}

}  // namespace

Terminal::Terminal() {
  // Checked before curses starts, so this failure leaves the terminal untouched.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("not a terminal");
  // Has to precede both nl_langinfo, which reports the character set of the current locale, and
  // initscr, since curses encodes its output by that locale.
  std::setlocale(LC_ALL, "");
  const char *codeset = nl_langinfo(CODESET);
  gUtf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  if (initscr() == nullptr) throw std::runtime_error("the terminal cannot be set up");
  // Set only once initscr has succeeded, so endwin is not called for a screen that never started.
  gActive = true;
  raw();  // Ctrl-C comes as a key, so it is handled like one
  noecho();
  // Stops Enter from being translated to a line feed; NextKey accepts both '\r' and '\n'.
  nonl();
  keypad(stdscr, TRUE);
  // Milliseconds curses waits after an Esc byte to tell the Esc key from the start of an arrow or
  // function key sequence.
  set_escdelay(60);
  curs_set(0);
  wtimeout(stdscr, 250);  // wake up now and then to see a termination signal
  if (has_colors()) {
    start_color();
    init_pair(kTitle, COLOR_WHITE, COLOR_BLUE);
    init_pair(kTab, COLOR_WHITE, COLOR_BLUE);
    init_pair(kTabActive, COLOR_BLUE, COLOR_WHITE);
    init_pair(kBody, COLOR_BLUE, COLOR_WHITE);
    init_pair(kSubtitle, COLOR_BLUE, COLOR_WHITE);
    init_pair(kValue, COLOR_BLACK, COLOR_WHITE);
    init_pair(kSelected, COLOR_WHITE, COLOR_BLUE);
    init_pair(kGrayed, COLOR_BLACK, COLOR_WHITE);
    init_pair(kHelp, COLOR_BLACK, COLOR_WHITE);
    init_pair(kFrame, COLOR_BLUE, COLOR_WHITE);
    init_pair(kLegend, COLOR_WHITE, COLOR_BLUE);
    init_pair(kLegendKey, COLOR_YELLOW, COLOR_BLUE);
    init_pair(kBox, COLOR_WHITE, COLOR_BLUE);
    init_pair(kBoxSelected, COLOR_BLUE, COLOR_WHITE);
    init_pair(kField, COLOR_BLACK, COLOR_CYAN);
    init_pair(kHint, COLOR_YELLOW, COLOR_BLUE);
  }
  struct sigaction stop = {};
  stop.sa_handler = OnStopSignal;  // no SA_RESTART: the key read returns
  sigemptyset(&stop.sa_mask);
  // As raw() keeps Ctrl-C from raising SIGINT, this one serves a SIGINT sent from outside.
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
  for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(fatal, OnFatalSignal);
}

Terminal::~Terminal() {
  if (gActive) {
    curs_set(1);
    endwin();
    gActive = false;
  }
}

void Terminal::Size(int &columns, int &rows) {
  // getmaxyx is a macro that assigns to its arguments, rows first, the reverse of this method's
  // parameter order.
  getmaxyx(stdscr, rows, columns);
  if (columns < 1) columns = 80;
  if (rows < 1) rows = 25;
}

// Paints the part that Screen and window have in common, so a Screen laid out for an older, larger
// size is clipped. Curses sends only the cells that changed, which keeps a full repaint cheap.
void Terminal::Draw(const Screen &screen) {
  bool colours = has_colors();
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  for (int r = 0; r < screen.Rows() && r < rows; ++r) {
    for (int c = 0; c < screen.Columns() && c < columns; ++c) {
      const Cell &cell = screen.At(r, c);
      // The wide character written one column earlier already covers this cell; writing here would
      // destroy it.
      if (cell.Continuation && gUtf8) continue;
      // Without UTF-8 a wide character shows as one '?' and a blank.
      wchar_t text[2] = {cell.Continuation ? L' ' : Shown(cell.Ch), 0};
      cchar_t shown;
      attr_t attribute = colours ? AttributeOf(cell.Look) : MonochromeOf(cell.Look);
      // setcchar takes the colour pair as its own argument, so it is taken out of the attribute
      // and the colour bits are masked off.
      short pair = static_cast<short>(PAIR_NUMBER(attribute));
      setcchar(&shown, text, attribute & ~A_COLOR, pair, nullptr);
      // The last cell of the screen: writing it would scroll on some terminals.
      if (r == rows - 1 && c == columns - 1) {
        mvins_wch(r, c, &shown);
      } else {
        mvadd_wch(r, c, &shown);
      }
    }
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Notice(const std::u32string &text) {
  int columns = 80;
  int rows = 25;
  Size(columns, rows);
  Screen screen = last_ && last_->Columns() == columns && last_->Rows() == rows ? *last_ : Screen(columns, rows);
  BoxArea area = DrawBox(screen, U"", static_cast<int>(ColumnsOf(text)), 1);
  screen.Put(area.Top, area.Left, text, Style::Box, area.Columns);
  Draw(screen);
  napms(1200);  // long enough to be read, short enough not to be in the way
}

Key Terminal::NextKey(const Screen &screen) {
  last_ = screen;
  Draw(screen);
  for (;;) {
    if (std::optional<Key> key = ReadKey()) return *key;
  }
}

std::optional<Key> Terminal::KeyBefore(const Screen &screen, std::chrono::steady_clock::time_point due,
                                       const std::function<bool(const Key &)> &takes) {
  last_ = screen;
  Draw(screen);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    wtimeout(stdscr, static_cast<int>(std::min<long long>(left.count(), 250)));
    std::optional<Key> key = ReadKey();
    wtimeout(stdscr, 250);
    if (!key) continue;
    // These end the run whatever waits.
    if (key->Is(KeyCode::Interrupt) || key->Is(KeyCode::InputEnded) || takes(*key)) return key;
    if (key->Is(KeyCode::Resize)) Draw(screen);
  }
}

void Terminal::Sound(platform::AudioSound) { beep(); }

std::optional<Key> Terminal::ReadKey() {
  if (gStopSignal != 0) return Key::Of(KeyCode::Interrupt);
  wint_t ch = 0;
  int kind = wget_wch(stdscr, &ch);
  if (kind == ERR) {  // a timeout, a signal, or the end of input
    if (InputIsGone()) return Key::Of(KeyCode::InputEnded);
    return std::nullopt;
  }
  if (kind == KEY_CODE_YES) {
    switch (ch) {
      case KEY_UP: return Key::Of(KeyCode::Up);
      case KEY_DOWN: return Key::Of(KeyCode::Down);
      case KEY_LEFT: return Key::Of(KeyCode::Left);
      case KEY_RIGHT: return Key::Of(KeyCode::Right);
      case KEY_PPAGE: return Key::Of(KeyCode::PgUp);
      case KEY_NPAGE: return Key::Of(KeyCode::PgDn);
      case KEY_HOME: return Key::Of(KeyCode::Home);
      case KEY_END: return Key::Of(KeyCode::End);
      case KEY_ENTER: return Key::Of(KeyCode::Enter);
      case KEY_BACKSPACE: return Key::Of(KeyCode::Backspace);
      case KEY_BTAB: return Key::Of(KeyCode::Left);
      case KEY_RESIZE: return Key::Of(KeyCode::Resize);
      default:
        if (ch >= KEY_F(1) && ch <= KEY_F(12)) {
          return Key::Of(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (ch - KEY_F(1))));
        }
        return std::nullopt;
    }
  }
  switch (ch) {
    case 3: return Key::Of(KeyCode::Interrupt);  // Ctrl-C
    case 27: return Key::Of(KeyCode::Esc);
    case '\r':
    case '\n': return Key::Of(KeyCode::Enter);
    case '\t': return Key::Of(KeyCode::Tab);
    case 8:
    case 127: return Key::Of(KeyCode::Backspace);
    default:
      if (ch < 0x20) return std::nullopt;
      return Key::Char(static_cast<char32_t>(ch));
  }
}

}  // namespace setupsim
