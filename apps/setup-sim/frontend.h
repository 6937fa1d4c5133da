// Where setup-sim shows its screens and gets its keys: the terminal, or a
// key script with the screen kept as text.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keys.h"
#include "platform/components/audio_alert/audio_alert.h"
#include "screen.h"

namespace setupsim {

class Frontend {
 public:
  virtual ~Frontend() = default;
  // The size of the screen to draw, in columns and rows.
  virtual void Size(int &columns, int &rows) = 0;
  // Shows `screen` and returns the next key (waiting for it).
  virtual Key NextKey(const Screen &screen) = 0;
  // Tells the user something that needs no answer (the machine restarts),
  // over the screen shown last, for a moment. A key script shows nothing.
  virtual void Notice(const std::u32string &text) {}
  // Shows `screen` while the start waits (Startup Delay): a key typed
  // before `due` that `takes` wants, or none. A key script types its next
  // key here only when it is one of those; otherwise (also when its keys are
  // played) the wait runs out at once and the key is left for what comes
  // next.
  virtual std::optional<Key> KeyBefore(const Screen &screen, std::chrono::steady_clock::time_point due,
                                       const std::function<bool(const Key &)> &takes) = 0;
  // An alert the platform sounds.
  virtual void Sound(platform::AudioSound sound) {}
};

// Thrown by a frontend when it has no more keys (a key script played out).
// Like a reset it unwinds through whatever is running, driver frames
// included; it does not derive from std::exception.
struct ScriptEnd {};
// Thrown when the user interrupts setup-sim (Ctrl-C, a termination signal).
struct Interrupted {};
// Thrown when the terminal went away: Setup is left with nothing saved.
struct InputEnded {};

// Plays a list of keys on a screen of a fixed size and keeps the last
// screen shown.
class ScriptFrontend : public Frontend {
 public:
  ScriptFrontend(std::vector<Key> keys, int columns, int rows)
      : keys_(std::move(keys)), columns_(columns), rows_(rows) {}

  void Size(int &columns, int &rows) override {
    columns = columns_;
    rows = rows_;
  }
  Key NextKey(const Screen &screen) override {
    last_ = screen;
    if (next_ == keys_.size()) throw ScriptEnd{};
    return keys_[next_++];
  }
  std::optional<Key> KeyBefore(const Screen &screen, std::chrono::steady_clock::time_point,
                               const std::function<bool(const Key &)> &takes) override {
    last_ = screen;
    if (next_ == keys_.size() || !takes(keys_[next_])) return std::nullopt;
    return keys_[next_++];
  }
  // A script hears nothing: each alert is told on standard error.
  void Sound(platform::AudioSound sound) override {
    std::fprintf(stderr, "setup-sim: the %s alert sounds\n",
                 sound == platform::kSoundBoot       ? "boot"
                 : sound == platform::kSoundAccepted ? "accepted"
                                                     : "rejected");
  }
  // The screen shown when the last key was asked for, if any was.
  const std::optional<Screen> &LastScreen() const { return last_; }

 private:
  std::vector<Key> keys_;
  size_t next_ = 0;
  int columns_;
  int rows_;
  std::optional<Screen> last_;
};

}  // namespace setupsim
