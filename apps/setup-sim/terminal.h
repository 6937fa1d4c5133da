// The terminal as setup-sim's frontend (ncursesw): full screen, colours,
// keys decoded by the terminal library, redrawn when the window changes size.
//
// The terminal is restored when the Terminal object ends (on a normal exit,
// on an exception), and by the handlers it installs for termination and
// fatal signals. Ctrl-C arrives as KeyCode::Interrupt.
#pragma once

#include <optional>
#include <string>

#include "frontend.h"

namespace setupsim {

class Terminal : public Frontend {
 public:
  // Takes over the terminal; throws std::runtime_error when it cannot.
  Terminal();
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;
  ~Terminal() override;

  void Size(int &columns, int &rows) override;
  Key NextKey(const Screen &screen) override;
  void Notice(const std::u32string &text) override;

 private:
  void Draw(const Screen &screen);
  std::optional<Screen> last_;  // the screen drawn last
};

}  // namespace setupsim
