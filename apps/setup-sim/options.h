// The command line of setup-sim.
#pragma once

#include <optional>
#include <string>

namespace setupsim {

struct Options {
  std::optional<std::string> Keys;  // --keys: a key script to play instead of the terminal
  bool PrintScreen = false;         // --screen: print the last screen as text
  int Columns = 80;                 // --size COLUMNSxROWS for --keys
  int Rows = 25;
  std::string NvPath;               // --nvram FILE (empty: the default location)
  std::string ProfilePath;          // --profile FILE (empty: the built-in machine)
  std::string Language;             // --lang TAG: PlatformLang
  bool Once = false;                // --once: leave at a reset
  bool Help = false;
};

// Parses argv; false with `error` set for a wrong command line.
bool ParseOptions(int argc, char **argv, Options &options, std::string &error);

std::string UsageText();

// Where the NV variables are kept without --nvram:
// $XDG_STATE_HOME/setup-sim/nvram.txt, else ~/.local/state/setup-sim/nvram.txt.
std::string DefaultNvPath();

}  // namespace setupsim
