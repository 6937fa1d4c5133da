/*
 * Reads the command line into an Options record and supplies the texts and defaults that go with
 * it. ParseOptions walks the arguments once from left to right, checks the form of a value before
 * storing it, and stops at the first error with a message for the user. UsageText builds its help
 * from live data: the name list of the key parser, the default path worked out from the
 * environment, and the language tags that SetupLanguages reads out of the string packages built
 * into the driver. Whether a file, folder or language exists is not checked here but left to the
 * caller.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

#include "driver/content/string_packages.h"
#include "keys.h"

namespace setupsim {

// A repeated option overwrites the earlier one, so the last wins. On false, options already read
// stay set in the record.
bool ParseOptions(int argc, char **argv, Options &options, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    size_t equals = arg.find('=');
    // Splits "--name=value" at the first '=', so "--nvram=a=b" gives the value "a=b". A word
    // without the leading dashes is left whole and ends up as an unknown option.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    // Gives the attached value if there is one, else consumes the next argument by moving the
    // loop's own i forward, so that argument isn't read again as an option. Call it once per
    // option, before using value.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--screen") {
      options.PrintScreen = true;
    } else if (arg == "--once") {
      options.Once = true;
    } else if (arg == "--wake-on-lan") {
      options.StartCause = platform::kStartByWakeOnLan;
    } else if (arg == "--start-key") {
      if (!takeValue()) return false;
      if (value == "F9") {
        options.StartPath = platform::kStartBootMenu;
      } else if (value == "F10") {
        options.StartPath = platform::kStartSetup;
      } else if (value == "F11") {
        options.StartPath = platform::kStartSystemRecovery;
      } else if (value == "F12") {
        options.StartPath = platform::kStartNetworkBoot;
      } else {
        error = "--start-key needs F9 (Boot Menu), F10 (Setup), F11 (System Recovery) or F12 (Network Boot)";
        return false;
      }
    } else if (arg == "--keys") {
      if (!takeValue()) return false;
      // Even an empty script sets the optional, and that is what makes the run a scripted one
      // rather than one in the terminal.
      options.Keys = value;
    } else if (arg == "--nvram") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--nvram needs a file name";
        return false;
      }
      options.NvPath = value;
    } else if (arg == "--profile") {
      if (!takeValue()) return false;
      options.ProfilePath = value;
    } else if (arg == "--usb") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--usb needs a folder";
        return false;
      }
      options.UsbFolder = value;
    } else if (arg == "--network") {
      if (!takeValue()) return false;
      if (value != "link" && value != "nolink") {
        error = "--network needs link or nolink";
        return false;
      }
      options.Network = value;
    } else if (arg == "--lang") {
      if (!takeValue()) return false;
      // One to 31 ASCII letters, digits or hyphens. Only the form is checked: a well-formed tag
      // that SetupLanguages doesn't list passes, and main merely warns about it.
      bool good = !value.empty() && value.size() < 32;
      for (char c : value)
        good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
      if (!good) {
        error = "--lang needs a language tag such as en-US or fr-FR";
        return false;
      }
      options.Language = value;
    } else if (arg == "--host-time") {
      if (!takeValue()) return false;
      unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
      char rest = 0;
      // The final %c catches trailing text: "2024-05-06T07:08:09" converts 6 fields, while the
      // same with a "Z" after it converts 7 and is refused. The ranges also make the narrowing
      // casts below lossless.
      if (std::sscanf(value.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second,
                      &rest) != 6 ||
          year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
          second > 59) {
        error = "--host-time needs YYYY-MM-DDTHH:MM:SS";
        return false;
      }
      // Fields not set below, such as the nanoseconds and the time zone, stay zero.
      EFI_TIME t{};
      t.Year = static_cast<UINT16>(year);
      t.Month = static_cast<UINT8>(month);
      t.Day = static_cast<UINT8>(day);
      t.Hour = static_cast<UINT8>(hour);
      t.Minute = static_cast<UINT8>(minute);
      t.Second = static_cast<UINT8>(second);
      options.HostTime = t;
    } else if (arg == "--size") {
      if (!takeValue()) return false;
      int columns = 0;
      int rows = 0;
      char rest = 0;
      // Exactly two conversions mean nothing follows the rows: "80x25" gives 2, "80x25x" gives 3.
      if (std::sscanf(value.c_str(), "%dx%d%c", &columns, &rows, &rest) != 2 || columns < kMinColumns ||
          rows < kMinRows || columns > kMaxColumns || rows > kMaxRows) {
        error = "--size needs COLUMNSxROWS from " + std::to_string(kMinColumns) + "x" + std::to_string(kMinRows) +
                " to " + std::to_string(kMaxColumns) + "x" + std::to_string(kMaxRows) + ", not " + value;
        return false;
      }
      options.Columns = columns;
      options.Rows = rows;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

namespace {

std::string Joined(const std::vector<std::string> &words) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

// The default path shown depends on the environment of this run. The size limits and exit statuses
// are plain text here, so a change to the constants in options.h or main.cpp has to be repeated by
// hand.
std::string UsageText() {
  return "Usage: setup-sim [OPTIONS]\n"
         "\n"
         "BIOS Setup of the Setup driver on the host emulation, in this terminal.\n"
         "Keys: Up/Down/PgUp/PgDn/Home/End move, Left/Right switch menus, Enter opens or\n"
         "changes, +/- change a value, Esc goes back, F9 loads defaults, F10 saves and exits.\n"
         "A reset of the machine restarts it and Setup comes up again.\n"
         "\n"
         "Options:\n"
         "  --nvram FILE      keep the non-volatile variables in FILE\n"
         "                    (default: " +
         DefaultNvPath() +
         ")\n"
         "  --profile FILE    the platform profile (JSON) to run; default: the built-in machine\n"
         "  --usb DIR         plug in a USB stick whose files are those of the folder DIR\n"
         "  --network link|nolink  give the machine a network interface (over the host's\n"
         "                    sockets; names other than localhost are not resolved)\n"
         "  --lang TAG        set PlatformLang at every start (a language saved in Setup's\n"
         "                    Display Language wins), one of the languages of the Setup texts:\n"
         "                    " +
         Joined(SetupLanguages()) +
         "\n"
         "  --host-time YYYY-MM-DDTHH:MM:SS\n"
         "                    hold the host's time there: the machine's clock (the host's\n"
         "                    time plus the offset a SetTime keeps) then stands still\n"
         "  --once            leave at a reset instead of starting the machine again\n"
         "  --start-key KEY   the key held at the first power-on: F9 Boot Menu, F10 Setup\n"
         "                    (the default), F11 System Recovery, F12 Network Boot; each\n"
         "                    asks for the Administrator password when Security > Password\n"
         "                    Policies says so, then Setup comes (the machine has nothing\n"
         "                    else to start)\n"
         "  --wake-on-lan     the first start is a wake from the LAN: the Power-On password\n"
         "                    is asked for unless its Wake on LAN policy is Bypass Password\n"
         "  --keys \"KEYS\"     play keys instead of reading the terminal; KEYS is a blank-\n"
         "                    separated list of: " +
         KeyNames() +
         "\n"
         "  --screen          with --keys: print the screen shown after the last key as text\n"
         "  --size CxR        screen size for --keys (default 80x25, from 80x24 to 1000x1000)\n"
         "  --help            show this text\n"
         "\n"
         "Exit status: 0 when Setup was left or the keys were played, 1 on an error,\n"
         "2 for a wrong command line or key name, 3 when a reset ended a --once run\n"
         "(a line on standard error says so), 4 when the terminal went away (nothing\n"
         "is saved then), 5 when the machine halted after three wrong power-on\n"
         "passwords, 130 when interrupted.\n";
}

std::vector<std::string> SetupLanguages() {
  // The string package array: a UINT32 total size, then packages of a
  // 4-byte header (24-bit length, type), HdrSize, StringInfoOffset, 16
  // language window characters, LanguageName, then the ASCII tag.
  constexpr size_t kTagOffset = 4 + 4 + 4 + 32 + 2;
  std::vector<std::string> tags;
  // Starts behind the total size, at the first package.
  size_t at = 4;
  while (at + kTagOffset < kStringPackagesSize) {
    const UINT8 *package = kStringPackages + at;
    // The length is little-endian: bytes 0x34 0x12 0x00 give 0x1234, or 4660. The loop condition
    // has made sure that these bytes lie inside the array.
    size_t length = package[0] | (package[1] << 8) | (package[2] << 16);
    // Ends the walk at a package too short to hold a tag, such as a bare 4-byte end package, or
    // one that runs past the array. It also stops a zero length from looping forever.
    if (length <= kTagOffset || at + length > kStringPackagesSize) break;
    std::string tag;
    // The tag ends at its NUL, or at the end of the package if none comes first.
    for (size_t i = kTagOffset; i < length && package[i] != 0; ++i) tag.push_back(static_cast<char>(package[i]));
    tags.push_back(tag);
    at += length;
  }
  return tags;
}

std::string DefaultNvPath() {
  const char *state = std::getenv("XDG_STATE_HOME");
  // Only an absolute path counts; a relative or empty XDG_STATE_HOME is passed over in favour of
  // HOME.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/setup-sim/nvram.txt";
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] != 0) return std::string(home) + "/.local/state/setup-sim/nvram.txt";
  // With neither variable usable, the file goes in the current directory. This path has no parent,
  // so main creates no folder for it.
  return "setup-sim-nvram.txt";
}

}  // namespace setupsim
