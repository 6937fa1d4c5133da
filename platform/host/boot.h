// One boot of a host Machine: the firmware the driver runs in.
//
// Constructing a Boot lays out fresh boot services, runtime services and a
// system table (ConIn/ConOut, FirmwareVendor, configuration table), an empty
// pool and handle database, and drops the machine's volatile variables.
// As the firmware's boot manager does, it publishes the languages the
// firmware offers (PlatformLangCodes, kFirmwareLanguageCodes) and puts a
// PlatformLang they do not list back to the firmware's default
// (kFirmwareDefaultLanguage); an absent PlatformLang stays absent.
// Only one Boot exists at a time; host code reaches it with Boot::Current().
// Destroying it ends the boot and drops everything it allocated; the next
// Boot on the same machine keeps the non-volatile variables.
//
//   host::Machine machine(nvPath);
//   host::Boot boot(machine);
//   boot.AddSetupStep([](host::Boot &b) { ... });   // this boot only
//   EFI_STATUS s = boot.StartDriver();              // set-up steps, then SetupDriverEntry
//   boot.SignalEndOfDxe();
//   bool reset = boot.RunUntilReset([&] { ... });   // true when ResetSystem ended the boot
//
// Set-up steps: those of the machine (Machine::AddSetupStep, every boot)
// run first, then those of this boot, once, at the first RunSetupSteps or
// StartDriver. Other host modules install their protocols from a step.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/entry.h"
#include "platform/host/console.h"
#include "platform/host/event_dispatcher.h"
#include "platform/host/handle_database.h"
#include "platform/host/image_loader.h"
#include "platform/host/machine.h"
#include "platform/host/module_states.h"
#include "platform/host/pool.h"

namespace host {

// The firmware's own languages, as the real firmware the driver is tested on
// lists them, and the language it puts back at a boot when PlatformLang
// names another.
inline constexpr char kFirmwareLanguageCodes[] = "en;fr;en-US;fr-FR";
inline constexpr char kFirmwareDefaultLanguage[] = "en-US";

class Boot {
 public:
  explicit Boot(Machine &machine);
  Boot(const Boot &) = delete;
  Boot &operator=(const Boot &) = delete;
  ~Boot();

  // The boot that is running; aborts when there is none.
  static Boot &Current();
  static bool HasCurrent();

  Machine &GetMachine() { return machine_; }
  EFI_SYSTEM_TABLE *SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES *BootServices() { return &bootServices_; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &runtimeServices_; }
  Pool &GetPool() { return *pool_; }
  EventDispatcher &Events() { return *events_; }
  HandleDatabase &Handles() { return *handles_; }
  ImageLoader &Images() { return *images_; }
  Console &GetConsole() { return *console_; }
  // The image handle of the firmware itself: a parent for LoadImage calls
  // made by host code.
  EFI_HANDLE FirmwareImageHandle() const { return firmwareImage_; }

  void AddSetupStep(Machine::SetupStep step) { steps_.push_back(std::move(step)); }
  // Runs the set-up steps unless they ran already this boot.
  void RunSetupSteps();

  // Runs the set-up steps, makes an image handle with a loaded image
  // protocol and calls the entry point with it; returns what the entry
  // point returned (or passed to Exit). The driver's image stays loaded
  // unless it failed. A reset inside it propagates: wrap the call in
  // RunUntilReset when the driver may reset.
  EFI_STATUS StartDriver(EFI_IMAGE_ENTRY_POINT entry = &SetupDriverEntry);
  EFI_HANDLE DriverImageHandle() const { return driverImage_; }

  // Signals the end-of-DXE event group, as the platform does before
  // connecting consoles and starting the boot manager.
  void SignalEndOfDxe();

  // Runs code with reset handling: returns true when ResetSystem ended the
  // boot inside it (see Machine::LastReset), false when it returned.
  bool RunUntilReset(const std::function<void()> &code);
  // True once ResetSystem was called this boot.
  bool WasReset() const { return wasReset_; }

  // InstallConfigurationTable semantics (null Table removes the entry);
  // signals the event group named by the GUID.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID *guid, VOID *table);
  // The table registered under a GUID, or null.
  VOID *ConfigurationTable(const EFI_GUID &guid) const;

  // Per-boot state of another host module, made on first use and destroyed
  // when the boot ends, before the pool is dropped (last made, first gone).
  template <class T>
  T &State() {
    return states_.Get<T>();
  }

  // Misuse recorded by the pool, the event dispatcher and the services this
  // boot; the test fixture fails a test that leaves any.
  std::vector<std::string> Errors() const;
  void RecordError(std::string error) { errors_.push_back(std::move(error)); }
  // For tests that provoke misuse on purpose.
  void ClearErrors();

  // Called by ResetSystem: records the reset and unwinds (never returns).
  [[noreturn]] void Reset(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, const VOID *data);

 private:
  void UpdateTableCrcs();

  Machine &machine_;
  EFI_SYSTEM_TABLE systemTable_;
  EFI_BOOT_SERVICES bootServices_;
  EFI_RUNTIME_SERVICES runtimeServices_;
  std::u16string vendor_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<EventDispatcher> events_;
  std::unique_ptr<HandleDatabase> handles_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<ImageLoader> images_;
  std::vector<EFI_CONFIGURATION_TABLE> configTables_;
  std::vector<Machine::SetupStep> steps_;
  bool setupDone_ = false;
  bool wasReset_ = false;
  EFI_HANDLE firmwareImage_ = nullptr;
  EFI_HANDLE driverImage_ = nullptr;
  ModuleStates states_;
  std::vector<std::string> errors_;
};

// Fill the service tables with the host implementations (boot_services.cpp,
// runtime_services.cpp).
void FillBootServices(EFI_BOOT_SERVICES *table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES *table);
// CRC-32 as CalculateCrc32 computes it.
UINT32 Crc32(const VOID *data, size_t size);

}  // namespace host
