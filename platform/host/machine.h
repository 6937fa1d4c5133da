// A persistent host machine: what survives a reset.
//
// It holds the variable store (non-volatile variables persisted to a text
// file, see nv_file.h), the real-time clock, the record of resets, the
// images its firmware volume offers (see image_loader.h) and the platform
// set-up steps every boot runs before the driver. Other host modules keep
// their own persistent state (CMOS, profile) with State<T>().
//
//   host::Machine machine("/tmp/nv.txt");   // throws NvFileError if damaged
//   machine.AddSetupStep("hii", [](host::Boot &boot) { ... });
//   { host::Boot boot(machine); ... }        // one boot after another
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/module_states.h"
#include "platform/host/reset.h"
#include "platform/host/variable_store.h"

namespace host {

class Boot;

// Vendor GUID of the host clock's offset variable.
constexpr EFI_GUID kRtcVariableGuid = {0x5b0c6f21, 0x8a3e, 0x4d57, {0x9c, 0x1a, 0x3e, 0x72, 0x0b, 0x4f, 0xd6, 0x18}};

// An image the platform can load: by its device path (FilePath bytes, end
// node included) or by SourceBuffer holding exactly its file bytes.
struct RegisteredImage {
  std::string name;
  std::vector<UINT8> devicePath;
  std::vector<UINT8> fileBytes;  // defaults to "host image: <name>"
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  bool application = true;              // applications are unloaded when they return
  EFI_STATUS loadStatus = EFI_SUCCESS;  // EFI_SECURITY_VIOLATION loads but cannot start
};

class Machine {
 public:
  using SetupStep = std::function<void(Boot &)>;

  // An empty path keeps the variables in memory only. A damaged file is
  // refused with NvFileError and left as it is.
  explicit Machine(std::string nvPath = "");
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;
  ~Machine();

  VariableStore &Variables() { return variables_; }
  const std::string &NvPath() const { return nvPath_; }
  // Why the last write of the NV file failed; empty when it succeeded.
  const std::string &NvWriteError() const { return nvError_; }
  // A batch of changes of NV variables: while one is open, each change is
  // kept in memory and SetVariable answers as if it were written; the file
  // is written once when the last batch ends (and, at the latest, when the
  // Machine goes). For a run of writes that belong together and that
  // nothing reads from the file in between, such as the platform creating a
  // new machine's variables, which would otherwise rewrite the whole file
  // once per variable. A file that cannot be written at the end gives the
  // store back its content from before the batch: false, NvWriteError says
  // why.
  void BeginNvBatch();
  bool EndNvBatch();
  // How many times the NV file was written.
  size_t NvWriteCount() const { return nvWrites_; }
  // Why the latest write of the NV file that failed did so (kept after
  // later writes succeed); empty when none failed.
  const std::string &LastNvWriteFailure() const { return nvLastFailure_; }

  // The real-time clock GetTime reads and SetTime sets. It runs as a
  // battery-backed clock does: the host's local time plus the offset that the
  // last SetClock left in the NV store (variable "RtcOffset" under
  // kRtcVariableGuid), so a time set in Setup keeps counting across boots
  // and runs of the program. Without an offset it shows the host's time.
  EFI_TIME Clock() const;
  void SetClock(const EFI_TIME &time);
  // For tests: the host's time stands at `time` until moved on by
  // AdvanceHostTime, so what the clock shows does not depend on when the
  // test runs.
  void FixHostTime(const EFI_TIME &time);
  void AdvanceHostTime(int64_t seconds);
  // A status other than EFI_SUCCESS makes GetTime and SetTime fail with it,
  // as a clock that cannot be read does.
  void SetClockFailure(EFI_STATUS status) { clockFailure_ = status; }
  EFI_STATUS ClockFailure() const { return clockFailure_; }

  size_t ResetCount() const { return resets_; }
  const ResetRecord &LastReset() const { return lastReset_; }
  void RecordReset(ResetRecord record);

  // Set-up steps run, in the order added, at the start of every boot
  // (Boot::RunSetupSteps), before the driver's entry point.
  void AddSetupStep(std::string name, SetupStep step);
  const std::vector<std::pair<std::string, SetupStep>> &SetupSteps() const { return steps_; }

  void RegisterImage(RegisteredImage image);
  const std::vector<RegisteredImage> &Images() const { return images_; }

  // Where the driver's own file lies (device path bytes, end node included),
  // for example a firmware volume node and a firmware file node: its loaded
  // image's DeviceHandle becomes the handle whose device path is the longest
  // prefix of it when the driver starts, FilePath the rest. Empty: a vendor
  // path of the host's own.
  void SetDriverImagePath(std::vector<UINT8> path) { driverImagePath_ = std::move(path); }
  const std::vector<UINT8> &DriverImagePath() const { return driverImagePath_; }

  // Persistent state of another host module, made on first use.
  template <class T>
  T &State() {
    return states_.Get<T>();
  }

 private:
  friend class Boot;
  bool PersistNv();

  std::string nvPath_;
  std::string nvError_;
  std::string nvLastFailure_;
  size_t nvWrites_ = 0;
  size_t batchDepth_ = 0;
  bool batchDirty_ = false;
  std::vector<Variable> batchBefore_;
  VariableStore variables_;
  std::optional<int64_t> fixedHostTime_;  // seconds of a civil date, as the clock counts them
  EFI_STATUS clockFailure_ = EFI_SUCCESS;
  size_t resets_ = 0;
  ResetRecord lastReset_;
  std::vector<std::pair<std::string, SetupStep>> steps_;
  std::vector<RegisteredImage> images_;
  std::vector<UINT8> driverImagePath_;
  ModuleStates states_;
  Boot *boot_ = nullptr;
};

}  // namespace host
