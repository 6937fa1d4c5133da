// setup-sim: the Setup driver on the host emulation, shown as firmware Setup
// in the terminal, or played from a key script (see --help).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "frontend.h"
#include "keys.h"
#include "options.h"
#include "platform/components/audio_alert/audio_alert.h"
#include "platform/components/drive_password/drive_unlock.h"
#include "platform/components/start_delay/start_delay.h"
#include "platform/components/start_prompts/start_prompts.h"
#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/network/network_connect.h"
#include "platform/host/nv_file.h"
#include "platform/host/profile/profile.h"
#include "platform/host/profile/profile_json.h"
#include "platform/host/profile/profile_setup.h"
#include "platform/host/removable_volume/removable_volume.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "setup_session.h"
#include "terminal.h"

namespace {

constexpr EFI_GUID kGlobalVariable = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
constexpr UINT32 kNvAttributes = 0x7;  // non-volatile, boot services, runtime

// --lang: the language every boot starts in, set before the platform runs,
// so that a language picked and saved in Setup (which the platform applies
// at every start) wins over it.
void AddStartLanguage(host::Machine &machine, const std::string &language) {
  if (language.empty()) return;
  machine.AddSetupStep("language", [language](host::Boot &b) {
    b.RuntimeServices()->SetVariable(u"PlatformLang", &kGlobalVariable, kNvAttributes, language.size() + 1,
                                     language.c_str());
  });
}

// How one boot starts: the key held at power-on and what woke the machine.
struct Start {
  platform::StartPath Path = platform::kStartSetup;
  platform::StartCause Cause = platform::kStartByPowerButton;
};

// The start paths besides Setup: the host machine has no boot device, no
// recovery image and no network boot server, so each says so (once the
// Administrator password, where the settings want it, was given) and the
// start goes on to Setup, as every start of this machine does.
void OpenStartPath(host::Boot &boot, setupsim::SetupSession &session, platform::StartPath path) {
  if (path == platform::kStartSetup) return;
  if (platform::AskStartPathPassword(boot.SystemTable(), path) != EFI_SUCCESS) return;  // refused, told
  const char32_t *found = path == platform::kStartBootMenu         ? U"This machine has no boot device."
                          : path == platform::kStartSystemRecovery ? U"This machine has no recovery image."
                                                                   : U"This machine has no network boot server.";
  std::u16string title(reinterpret_cast<const char16_t *>(platform::StartPathTitle(path)));
  session.Inform(std::u32string(title.begin(), title.end()), {found, U"Setup opens."});
}

// Startup Delay: the wait before a start goes its way, in which F9 to F12
// choose the path as a key held at power-on does. A held key (other than
// F10, which is Setup, the way every start goes) has chosen already.
platform::StartPath WaitAtStart(host::Boot &boot, setupsim::SetupSession &session, platform::StartPath held) {
  if (held != platform::kStartSetup) return held;
  static constexpr platform::StartKey kKeys[] = {{SCAN_F9, u"F9", u"Boot Menu"},
                                                 {SCAN_F10, u"F10", u"Setup"},
                                                 {SCAN_F11, u"F11", u"System Recovery"},
                                                 {SCAN_F12, u"F12", u"Network Boot"}};
  const UINTN seconds = platform::ReadStartupDelaySeconds(boot.SystemTable());
  if (seconds == 0) return held;
  EFI_INPUT_KEY taken = {SCAN_NULL, CHAR_NULL};
  EFI_STATUS status = EFI_TIMEOUT;
  session.RunStartupDelay(
      [](const setupsim::Key &key) {
        return key.Is(setupsim::KeyCode::F9) || key.Is(setupsim::KeyCode::F10) || key.Is(setupsim::KeyCode::F11) ||
               key.Is(setupsim::KeyCode::F12);
      },
      [&] { status = platform::WaitStartupDelay(boot.SystemTable(), seconds, kKeys, std::size(kKeys), &taken); });
  if (status != EFI_SUCCESS) return held;
  switch (taken.ScanCode) {
    case SCAN_F9: return platform::kStartBootMenu;
    case SCAN_F11: return platform::kStartSystemRecovery;
    case SCAN_F12: return platform::kStartNetworkBoot;
    default: return platform::kStartSetup;
  }
}

// One boot: the platform, the driver, the power-on password when one is
// set (a wake from the LAN may bypass it), the passwords of the locked
// drives, the Startup Delay, the start path of the key held or pressed in
// it, Setup (which asks for the Administrator password when one is set).
// True when a reset ended it; Halted is set when the power-on prompt halted
// the machine (the keys then only end the run). Each save that failed there
// is counted in *FailedSaves.
bool RunBoot(host::Machine &machine, setupsim::Frontend &frontend, const Start &start, bool &halted,
             size_t *failedSaves) {
  host::Boot boot(machine);
  return boot.RunUntilReset([&] {
    EFI_STATUS status = boot.StartDriver();
    if (EFI_ERROR(status)) {
      char text[96];
      std::snprintf(text, sizeof text, "the Setup driver did not start (status 0x%llx)",
                    static_cast<unsigned long long>(status));
      throw std::runtime_error(text);
    }
    // The session draws the platform's password prompts too.
    setupsim::SetupSession session(boot, frontend);
    session.CountFailedSavesIn(failedSaves);
    platform::SoundBootAlert(boot.SystemTable());  // "Audio Alerts During Boot"
    if (platform::AskPowerOnPasswordAtStart(boot.SystemTable(), start.Cause) == EFI_SECURITY_VIOLATION) {
      halted = true;
      session.Halt(U"System halted", {U"Three wrong passwords were entered at power-on.",
                                      U"Restart the machine (quit setup-sim) to try again."});
    }
    platform::UnlockDrives(boot.SystemTable());  // the drives that came up locked
    // Before the end of DXE, at which the host platform signals that Setup
    // is ready (and Setup's own prompt comes).
    OpenStartPath(boot, session, WaitAtStart(boot, session, start.Path));
    boot.SignalEndOfDxe();
    host::SignalSetupInfoReady(boot);
    session.Run();
  });
}

// --screen: the screen shown after the last key played.
void PrintLastScreen(const setupsim::Options &options, const setupsim::ScriptFrontend *script) {
  if (options.PrintScreen && script != nullptr && script->LastScreen()) {
    std::fputs(script->LastScreen()->Text().c_str(), stdout);
  }
}

// Exit statuses besides 0 (left, or the keys played), 1 (an error) and
// 2 (a wrong command line).
constexpr int kExitResetOnce = 3;   // --once: a reset ended the run
constexpr int kExitInputEnded = 4;  // the terminal went away; nothing saved
constexpr int kExitHalted = 5;      // three wrong power-on passwords halted the machine
constexpr int kExitInterrupted = 130;

}  // namespace

int main(int argc, char **argv) {
  setupsim::Options options;
  std::string error;
  if (!setupsim::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "setup-sim: %s\nTry setup-sim --help.\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(setupsim::UsageText().c_str(), stdout);
    return 0;
  }
  if (!options.Language.empty()) {
    std::vector<std::string> known = setupsim::SetupLanguages();
    if (std::find(known.begin(), known.end(), options.Language) == known.end()) {
      std::string list;
      for (const std::string &tag : known) list += " " + tag;
      std::fprintf(stderr, "setup-sim: the Setup texts have no language %s; they show in English. Languages:%s\n",
                   options.Language.c_str(), list.c_str());
    }
  }
  std::vector<setupsim::Key> keys;
  if (options.Keys && !setupsim::ParseKeyScript(*options.Keys, keys, error)) {
    std::fprintf(stderr, "setup-sim: %s\n", error.c_str());
    return 2;
  }
  if (!options.Keys && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
    std::fprintf(stderr,
                 "setup-sim: this is a full-screen program and %s is not a terminal.\n"
                 "Run it in a terminal, or play keys without one: setup-sim --keys \"Down Enter\" --screen\n",
                 isatty(STDOUT_FILENO) ? "standard input" : "standard output");
    return 2;
  }

  std::unique_ptr<setupsim::ScriptFrontend> script;
  std::unique_ptr<setupsim::Terminal> terminal;
  bool halted = false;
  try {
    host::PlatformProfile profile =
        options.ProfilePath.empty() ? host::DefaultProfile() : host::LoadProfile(options.ProfilePath);
    std::string nvPath = options.NvPath.empty() ? setupsim::DefaultNvPath() : options.NvPath;
    std::filesystem::path parent = std::filesystem::path(nvPath).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    host::Machine machine(nvPath);
    if (options.HostTime) machine.FixHostTime(*options.HostTime);
    AddStartLanguage(machine, options.Language);
    host::PrepareSetupMachine(machine, std::move(profile));
    if (!options.Network.empty()) host::AddNetwork(machine, {.link = options.Network == "link"});
    if (!options.UsbFolder.empty()) {
      if (!std::filesystem::is_directory(options.UsbFolder)) {
        std::fprintf(stderr, "setup-sim: --usb %s is no folder\n", options.UsbFolder.c_str());
        return 2;
      }
      host::AddRemovableVolume(machine, options.UsbFolder);
    }

    setupsim::Frontend *frontend = nullptr;
    if (options.Keys) {
      script = std::make_unique<setupsim::ScriptFrontend>(std::move(keys), options.Columns, options.Rows);
      frontend = script.get();
    } else {
      terminal = std::make_unique<setupsim::Terminal>();
      frontend = terminal.get();
    }
    bool endedByReset = false;
    size_t failedSaves = 0;
    try {
      // The start key and the wake are those of the first start; a reset
      // restarts the machine as a plain power-on.
      Start start{options.StartPath, options.StartCause};
      for (;;) {
        bool reset = RunBoot(machine, *frontend, start, halted, &failedSaves);
        start = Start{};
        if (reset && options.Once) endedByReset = true;
        if (!reset || options.Once) break;
        frontend->Notice(U"The machine restarts.");
      }
    } catch (const setupsim::ScriptEnd &) {
      // The keys are played: the screen shown now is the result.
    }
    // The last screen is printed whatever the status, so that a script sees
    // the message that tells why it failed.
    terminal.reset();
    PrintLastScreen(options, script.get());
    if (!machine.LastNvWriteFailure().empty()) {
      std::fprintf(stderr, "setup-sim: the NV file was not written: %s\n", machine.LastNvWriteFailure().c_str());
      return 1;
    }
    if (failedSaves != 0) {
      std::fprintf(stderr, "setup-sim: %zu save%s failed; the changes were not stored\n", failedSaves,
                   failedSaves == 1 ? "" : "s");
      return 1;
    }
    if (endedByReset) {
      std::fprintf(stderr, "setup-sim: the machine was reset (--once)\n");
      return kExitResetOnce;
    }
  } catch (const setupsim::Interrupted &) {
    terminal.reset();
    std::fprintf(stderr, "setup-sim: interrupted\n");
    return kExitInterrupted;
  } catch (const setupsim::InputEnded &) {
    terminal.reset();
    std::fprintf(stderr, "setup-sim: the terminal went away; nothing was saved\n");
    return kExitInputEnded;
  } catch (const host::ResetRequest &) {
    terminal.reset();
    std::fprintf(stderr, "setup-sim: a reset outside a boot\n");
    return 1;
  } catch (const std::exception &e) {
    terminal.reset();
    std::fprintf(stderr, "setup-sim: %s\n", e.what());
    return 1;
  }
  if (halted) {
    std::fprintf(stderr, "setup-sim: the machine halted: three wrong passwords at power-on\n");
    return kExitHalted;
  }
  return 0;
}
