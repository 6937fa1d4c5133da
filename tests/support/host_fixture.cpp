#include "tests/support/host_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

// The host's time in every test: the clock shows it until a test sets or
// advances it, whenever the test runs.
constexpr EFI_TIME kHostTestTime = {2026, 1, 1, 12, 0, 0, 0, 0, 2047, 0, 0};

}  // namespace

ScratchFolder::ScratchFolder() {
  static unsigned counter = 0;
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char &c : name) {
    if (c == '/') c = '_';
  }
  std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                 ("test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  path_ = folder.string();
}

ScratchFolder::~ScratchFolder() {
  // A test may have left the folder read-only.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::File(const std::string &name) const {
  return (std::filesystem::path(path_) / name).string();
}

void HostTest::SetUp() {
  folder_ = std::make_unique<ScratchFolder>();
  nvPath_ = folder_->File("nv.txt");
  machine_ = std::make_unique<host::Machine>(nvPath_);
  machine_->FixHostTime(kHostTestTime);
  PrepareMachine(*machine_);
  boot_ = std::make_unique<host::Boot>(*machine_);
}

void HostTest::TearDown() {
  EndBoot();
  machine_.reset();
  folder_.reset();
}

void HostTest::EndBoot() {
  if (!boot_) return;
  for (const auto &error : boot_->Errors()) ADD_FAILURE() << "host firmware: " << error;
  // Released here and not by the assignment that follows in the callers, which would build the new
  // boot while the old one still existed.
  boot_.reset();
}

void HostTest::Reboot() {
  EndBoot();
  boot_ = std::make_unique<host::Boot>(*machine_);
}

void HostTest::PowerCycle() {
  EndBoot();
  machine_.reset();
  machine_ = std::make_unique<host::Machine>(nvPath_);
  machine_->FixHostTime(kHostTestTime);
  PrepareMachine(*machine_);
  boot_ = std::make_unique<host::Boot>(*machine_);
}

EFI_STATUS HostTest::SetVariable(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                                 const std::vector<UINT8> &data) {
  return RuntimeServices()->SetVariable(name.c_str(), &guid, attributes, data.size(),
                                        data.empty() ? nullptr : data.data());
}

EFI_STATUS HostTest::DeleteVariable(const std::u16string &name, const EFI_GUID &guid) {
  // Attributes 0 delete the variable whatever attributes it was stored with.
  return RuntimeServices()->SetVariable(name.c_str(), &guid, 0, 0, nullptr);
}

std::optional<std::vector<UINT8>> HostTest::GetVariable(const std::u16string &name, const EFI_GUID &guid,
                                                        UINT32 *attributes) {
  UINTN size = 0;
  EFI_STATUS status = RuntimeServices()->GetVariable(name.c_str(), &guid, attributes, &size, nullptr);
  // With size 0 this status means that the variable exists; its size is then known and the second
  // call fetches the data.
  if (status != EFI_BUFFER_TOO_SMALL) return std::nullopt;
  std::vector<UINT8> data(size);
  status = RuntimeServices()->GetVariable(name.c_str(), &guid, attributes, &size, data.data());
  if (status != EFI_SUCCESS) return std::nullopt;
  data.resize(size);
  return data;
}

UINTN HostTest::HandleCount() {
  UINTN size = 0;
  BootServices()->LocateHandle(AllHandles, nullptr, nullptr, &size, nullptr);
  return size / sizeof(EFI_HANDLE);
}

std::vector<size_t> HostTest::Holdings() { return {Pool().LiveBlocks(), Pool().LivePages(), HandleCount()}; }

void HostTest::FailWhenAFreedBufferHolds(std::vector<std::u16string> secrets) {
  Pool().SetFreeHook([secrets = std::move(secrets)](const UINT8 *bytes, size_t size) {
    const std::string_view data(reinterpret_cast<const char *>(bytes), size);
    for (const std::u16string &text : secrets) {
      const std::string_view wide(reinterpret_cast<const char *>(text.data()), text.size() * 2);
      if (data.find(wide) != std::string_view::npos) ADD_FAILURE() << "a freed buffer holds a typed password";
    }
  });
}

uint64_t HostTest::SweepAllocationFailures(const std::function<void(uint64_t nth)> &run) {
  constexpr uint64_t kLimit = 100000;  // a run that allocates without end is a bug of its own
  for (uint64_t nth = 1; nth <= kLimit; ++nth) {
    Pool().FailAllocation(nth);
    run(nth);
    // No failure was hit, so the run made fewer than nth allocations. If an operation makes three,
    // run 4 ends the sweep and 3 is returned.
    bool hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    if (!hit) return nth - 1;
  }
  ADD_FAILURE() << "allocation failure sweep did not end after " << kLimit << " runs";
  return kLimit;
}
