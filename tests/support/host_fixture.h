// Test fixture on the host firmware: a Machine with a temporary NV file and a
// Boot running on it, fresh for every test.
//
//   class MyTest : public HostTest {
//     void PrepareMachine(host::Machine &m) override { m.AddSetupStep(...); }  // optional
//   };
//   TEST_F(MyTest, Something) {
//     ASSERT_EQ(EFI_SUCCESS, StartDriver());
//     SetVariable(u"Name", kGuid, kNvBsRt, {1, 2});
//     Reboot();                        // same machine, new boot: NV kept
//     EXPECT_TRUE(RunUntilReset([&] { ... }));
//   }
//
// At the end of each boot (Reboot, tear-down) a test fails if the pool saw an
// unknown pointer or a double free, or the events saw a TPL misuse.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/boot.h"
#include "platform/host/machine.h"

// A folder of the running test's own under the temporary folder, removed
// with everything in it when the holder goes (at the end of the test,
// whatever its outcome), so that no run leaves files behind.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  ~ScratchFolder();
  const std::string &Path() const { return path_; }
  std::string File(const std::string &name) const;

 private:
  std::string path_;
};

class HostTest : public ::testing::Test {
 protected:
  static constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
  static constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  static constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  static constexpr UINT32 kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;

  void SetUp() override;
  void TearDown() override;
  // Called once, before the first boot: add set-up steps, images, variables.
  virtual void PrepareMachine(host::Machine &machine) {}

  host::Machine &Machine() { return *machine_; }
  host::Boot &Boot() { return *boot_; }
  EFI_SYSTEM_TABLE *SystemTable() { return boot_->SystemTable(); }
  EFI_BOOT_SERVICES *BootServices() { return boot_->BootServices(); }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return boot_->RuntimeServices(); }
  host::Pool &Pool() { return boot_->GetPool(); }
  const std::string &NvPath() const { return nvPath_; }
  // The test's own folder, which holds the NV file; removed with all it
  // holds when the test ends.
  const ScratchFolder &Folder() const { return *folder_; }

  // Runs the set-up steps and the driver's entry point.
  EFI_STATUS StartDriver(EFI_IMAGE_ENTRY_POINT entry = &SetupDriverEntry) { return boot_->StartDriver(entry); }
  // True when ResetSystem ended the boot inside code.
  bool RunUntilReset(const std::function<void()> &code) { return boot_->RunUntilReset(code); }
  // Failure sweep: calls run(n) for n = 1, 2, ... with the n-th allocation
  // from the start of the call failing, until a run makes fewer than n
  // allocations; run does the operation and checks status and leaks itself.
  // Returns the number of runs that hit a failure.
  uint64_t SweepAllocationFailures(const std::function<void(uint64_t nth)> &run);
  // What the boot holds: live pool blocks, pages and handles. An operation
  // that fails must leave it as it found it.
  std::vector<size_t> Holdings();
  UINTN HandleCount();
  // From now on in this boot, a test fails when a buffer freed to the pool
  // still holds one of Secrets as UCS-2 (a typed password not wiped).
  void FailWhenAFreedBufferHolds(std::vector<std::u16string> secrets);
  // Ends the boot (checking it) and starts a new one on the same machine.
  void Reboot();
  // Ends the boot and drops the machine; a new one is made from the same NV
  // file (as after a power loss). Throws NvFileError when the file is damaged.
  void PowerCycle();

  // Variables through the runtime services.
  EFI_STATUS SetVariable(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                         const std::vector<UINT8> &data);
  EFI_STATUS DeleteVariable(const std::u16string &name, const EFI_GUID &guid);
  // The data, or nothing when GetVariable fails; attributes when asked.
  std::optional<std::vector<UINT8>> GetVariable(const std::u16string &name, const EFI_GUID &guid,
                                                UINT32 *attributes = nullptr);
  template <class T>
  EFI_STATUS SetVariableValue(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes, const T &value) {
    std::vector<UINT8> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return SetVariable(name, guid, attributes, bytes);
  }
  // The value when the variable exists with exactly sizeof(T) bytes.
  template <class T>
  std::optional<T> GetVariableValue(const std::u16string &name, const EFI_GUID &guid) {
    auto bytes = GetVariable(name, guid);
    if (!bytes || bytes->size() != sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof(T));
    return value;
  }

 private:
  void EndBoot();

  std::unique_ptr<ScratchFolder> folder_;
  std::string nvPath_;
  std::unique_ptr<host::Machine> machine_;
  std::unique_ptr<host::Boot> boot_;
};
