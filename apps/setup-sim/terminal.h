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
  std::optional<Key> KeyBefore(const Screen &screen, std::chrono::steady_clock::time_point due,
                               const std::function<bool(const Key &)> &takes) override;
  void Sound(platform::AudioSound sound) override;

 private:
  void Draw(const Screen &screen);
  // One key read within the terminal's timeout; none when it ran out.
  std::optional<Key> ReadKey();
  std::optional<Screen> last_;  // the screen drawn last
};

}  // namespace setupsim
