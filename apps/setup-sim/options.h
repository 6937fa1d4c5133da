// The command line of setup-sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/components/start_prompts/start_prompts.h"
#include "uefi/system_table.h"

namespace setupsim {

// The screen sizes --size accepts.
constexpr int kMinColumns = 80;
constexpr int kMinRows = 24;
constexpr int kMaxColumns = 1000;
constexpr int kMaxRows = 1000;

struct Options {
  std::optional<std::string> Keys;  // --keys: a key script to play instead of the terminal
  bool PrintScreen = false;         // --screen: print the last screen as text
  int Columns = 80;                 // --size COLUMNSxROWS for --keys
  int Rows = 25;
  std::string NvPath;                // --nvram FILE (empty: the default location)
  std::string ProfilePath;           // --profile FILE (empty: the built-in machine)
  std::string Network;               // --network link|nolink (empty: no interface)
  std::string UsbFolder;             // --usb DIR: a USB stick with the folder's files (empty: none)
  std::string Language;              // --lang TAG: PlatformLang
  std::optional<EFI_TIME> HostTime;  // --host-time: the host's time stands still at this
  bool Once = false;                 // --once: leave at a reset
  // --start-key F9|F10|F11|F12: the key held at the first power-on (F10, Setup,
  // without it); --wake-on-lan: the first start is a wake from the LAN.
  platform::StartPath StartPath = platform::kStartSetup;
  platform::StartCause StartCause = platform::kStartByPowerButton;
  bool Help = false;
};

// Parses argv; false with `error` set for a wrong command line.
bool ParseOptions(int argc, char **argv, Options &options, std::string &error);

std::string UsageText();

// The language tags the Setup texts carry, in package order.
std::vector<std::string> SetupLanguages();

// Where the NV variables are kept without --nvram:
// $XDG_STATE_HOME/setup-sim/nvram.txt, else ~/.local/state/setup-sim/nvram.txt.
std::string DefaultNvPath();

}  // namespace setupsim
