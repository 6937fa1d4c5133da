#include "platform/host/boot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/reset.h"
#include "uefi/protocol/simple_text.h"

namespace host {
namespace {

// The running boot, set by the constructor and cleared by the destructor; it is what Current and
// HasCurrent consult.
Boot *gCurrent = nullptr;

constexpr UINT32 kUefiRevision = (2u << 16) | 70u;  // 2.70
constexpr UINT32 kFirmwareRevision = 0x00010000;

// Hardware vendor node for the firmware's own image and for the driver
// started by StartDriver; the GUIDs only tell the two paths apart.
std::vector<UINT8> VendorPath(const EFI_GUID &guid) {
  std::vector<UINT8> path(sizeof(VENDOR_DEVICE_PATH) + sizeof(EFI_DEVICE_PATH_PROTOCOL));
  // The node length is stored as two bytes, low byte first; the 20-byte vendor node fits in the
  // low one.
  VENDOR_DEVICE_PATH node{{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, guid};
  std::memcpy(path.data(), &node, sizeof(node));
  EFI_DEVICE_PATH_PROTOCOL end{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  std::memcpy(path.data() + sizeof(node), &end, sizeof(end));
  return path;
}
constexpr EFI_GUID kFirmwareImageGuid = {0x6f0c9a4e, 0x5c1b, 0x4d6e, {0x9a, 0x2f, 0x31, 0x7e, 0x0b, 0x44, 0xd2, 0x18}};
constexpr EFI_GUID kDriverImageGuid = {0x6f0c9a4e, 0x5c1b, 0x4d6e, {0x9a, 0x2f, 0x31, 0x7e, 0x0b, 0x44, 0xd2, 0x19}};

constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

// PlatformLangCodes for this boot, and PlatformLang back to the default
// when the codes do not list it.
void PublishFirmwareLanguages(VariableStore &variables) {
  const std::string codes = kFirmwareLanguageCodes;
  variables.SetVariable(u"PlatformLangCodes", &kGlobalVariableGuid,
                        EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, codes.size() + 1, codes.c_str());
  const Variable *lang = variables.Find(u"PlatformLang", kGlobalVariableGuid);
  if (lang == nullptr) return;
  std::string value(lang->data.begin(), lang->data.end());
  value = value.substr(0, value.find('\0'));
  size_t at = 0;
  while (at <= codes.size()) {
    size_t end = codes.find(';', at);
    if (end == std::string::npos) end = codes.size();
    if (codes.compare(at, end - at, value) == 0) return;
    at = end + 1;
  }
  const std::string fallback = kFirmwareDefaultLanguage;
  variables.SetVariable(u"PlatformLang", &kGlobalVariableGuid, lang->attributes, fallback.size() + 1, fallback.c_str());
}

}  // namespace

UINT32 Crc32(const VOID *data, size_t size) {
  const UINT8 *p = static_cast<const UINT8 *>(data);
  UINT32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

Boot::Boot(Machine &machine) : machine_(machine) {
  if (gCurrent != nullptr || machine.boot_ != nullptr) {
    std::fprintf(stderr, "host::Boot: a boot is already running\n");
    std::abort();
  }
  machine_.Variables().DropVolatile();
  PublishFirmwareLanguages(machine_.Variables());
  pool_ = std::make_unique<Pool>();
  events_ = std::make_unique<EventDispatcher>();
  handles_ = std::make_unique<HandleDatabase>(*events_, *pool_);
  events_->SetCloseObserver([this](EFI_EVENT event) { handles_->ForgetEvent(event); });
  events_->SetAllocationCharge([this] { return pool_->ChargeService(); });
  console_ = std::make_unique<Console>(*events_);

  std::memset(&bootServices_, 0, sizeof(bootServices_));
  std::memset(&runtimeServices_, 0, sizeof(runtimeServices_));
  std::memset(&systemTable_, 0, sizeof(systemTable_));
  FillBootServices(&bootServices_);
  FillRuntimeServices(&runtimeServices_);
  bootServices_.Hdr = EFI_TABLE_HEADER{EFI_BOOT_SERVICES_SIGNATURE, kUefiRevision, sizeof(bootServices_), 0, 0};
  runtimeServices_.Hdr =
      EFI_TABLE_HEADER{EFI_RUNTIME_SERVICES_SIGNATURE, kUefiRevision, sizeof(runtimeServices_), 0, 0};
  systemTable_.Hdr = EFI_TABLE_HEADER{EFI_SYSTEM_TABLE_SIGNATURE, kUefiRevision, sizeof(systemTable_), 0, 0};
  vendor_ = u"Host Emulation";
  systemTable_.FirmwareVendor = vendor_.data();
  systemTable_.FirmwareRevision = kFirmwareRevision;
  systemTable_.BootServices = &bootServices_;
  systemTable_.RuntimeServices = &runtimeServices_;
  images_ = std::make_unique<ImageLoader>(machine_, *handles_, *pool_, &systemTable_);

  gCurrent = this;
  machine_.boot_ = this;

  EFI_HANDLE conIn = nullptr, conOut = nullptr;
  handles_->Install(&conIn, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, console_->ConIn());
  handles_->Install(&conOut, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, console_->ConOut());
  systemTable_.ConsoleInHandle = conIn;
  systemTable_.ConIn = console_->ConIn();
  systemTable_.ConsoleOutHandle = conOut;
  systemTable_.ConOut = console_->ConOut();
  systemTable_.StandardErrorHandle = conOut;
  systemTable_.StdErr = console_->ConOut();
  images_->LoadEntry(nullptr, VendorPath(kFirmwareImageGuid), false, &firmwareImage_);
  UpdateTableCrcs();
}

Boot::~Boot() {
  // Host modules' state first: it may hold pool memory and handles.
  states_.Clear();
  // The parts go in the reverse order of their construction, each before the ones it was built on.
  // The global pointer is cleared only afterwards, so module states can still reach the boot while
  // they are destroyed.
  images_.reset();
  console_.reset();
  handles_.reset();
  events_.reset();
  pool_.reset();
  gCurrent = nullptr;
  machine_.boot_ = nullptr;
}

Boot &Boot::Current() {
  if (gCurrent == nullptr) {
    std::fprintf(stderr, "host::Boot::Current: no boot is running\n");
    std::abort();
  }
  return *gCurrent;
}

bool Boot::HasCurrent() { return gCurrent != nullptr; }

void Boot::UpdateTableCrcs() {
  systemTable_.NumberOfTableEntries = configTables_.size();
  systemTable_.ConfigurationTable = configTables_.empty() ? nullptr : configTables_.data();
  // Each checksum is computed with its own field at zero, as a reader verifying the table will do.
  // The array pointer is refreshed above because growing the vector can move its entries.
  for (EFI_TABLE_HEADER *hdr : {&systemTable_.Hdr, &bootServices_.Hdr, &runtimeServices_.Hdr}) hdr->CRC32 = 0;
  systemTable_.Hdr.CRC32 = Crc32(&systemTable_, sizeof(systemTable_));
  bootServices_.Hdr.CRC32 = Crc32(&bootServices_, sizeof(bootServices_));
  runtimeServices_.Hdr.CRC32 = Crc32(&runtimeServices_, sizeof(runtimeServices_));
}

void Boot::RunSetupSteps() {
  if (setupDone_) return;
  // Set before any step runs, so a step that calls RunSetupSteps again returns at once instead of
  // recursing.
  setupDone_ = true;
  // Copies: a step may add steps for later boots.
  auto machineSteps = machine_.SetupSteps();
  for (auto &[name, step] : machineSteps) step(*this);
  // Copied after the machine's steps ran, so a boot step added by one of those still runs now; one
  // added by a boot step does not run.
  auto bootSteps = steps_;
  for (auto &step : bootSteps) step(*this);
}

EFI_STATUS Boot::StartDriver(EFI_IMAGE_ENTRY_POINT entry) {
  RunSetupSteps();
  EFI_HANDLE image = nullptr;
  const std::vector<UINT8> &path = machine_.DriverImagePath();
  EFI_STATUS status = images_->LoadEntry(entry, path.empty() ? VendorPath(kDriverImageGuid) : path, false, &image);
  if (EFI_ERROR(status)) return status;
  // Stored before the start, so DriverImageHandle already answers while the entry point is
  // running.
  driverImage_ = image;
  return images_->Start(image, nullptr, nullptr);
}

void Boot::SignalEndOfDxe() { events_->SignalGroup(EFI_END_OF_DXE_EVENT_GROUP_GUID); }

bool Boot::RunUntilReset(const std::function<void()> &code) {
  try {
    code();
  } catch (const ResetRequest &) {
    // The machine restarts: whatever TPL the caller of ResetSystem held is gone.
    events_->DropTpl(TPL_APPLICATION);
    return true;
  }
  return false;
}

void Boot::Reset(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, const VOID *data) {
  ResetRecord record;
  record.type = type;
  record.status = status;
  if (data != nullptr && dataSize != 0) {
    const UINT8 *bytes = static_cast<const UINT8 *>(data);
    record.data.assign(bytes, bytes + dataSize);
  }
  // Recorded before the throw, because the unwinding discards everything on the stack and the
  // record must be there when RunUntilReset returns true.
  machine_.RecordReset(std::move(record));
  wasReset_ = true;
  throw ResetRequest{type, status};
}

EFI_STATUS Boot::InstallConfigurationTable(const EFI_GUID *guid, VOID *table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  auto it = configTables_.begin();
  while (it != configTables_.end() && !GuidEquals(it->VendorGuid, *guid)) ++it;
  // A null table removes the entry, a known GUID has its pointer replaced in place, and a new GUID
  // is appended.
  if (table == nullptr) {
    if (it == configTables_.end()) return EFI_NOT_FOUND;
    configTables_.erase(it);
  } else if (it != configTables_.end()) {
    it->VendorTable = table;
  } else {
    // Only a new entry is charged as an allocation, so replacing or removing one cannot fail for
    // lack of memory.
    if (!pool_->ChargeService()) return EFI_OUT_OF_RESOURCES;
    configTables_.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  }
  // Refreshed before the signal, so that notified code finds the new table through the system
  // table.
  UpdateTableCrcs();
  events_->SignalGroup(*guid);
  return EFI_SUCCESS;
}

VOID *Boot::ConfigurationTable(const EFI_GUID &guid) const {
  for (const auto &entry : configTables_) {
    if (GuidEquals(entry.VendorGuid, guid)) return entry.VendorTable;
  }
  return nullptr;
}

std::vector<std::string> Boot::Errors() const {
  // Grouped by source, not by time: the boot's own errors, then the pool's, then the dispatcher's.
  std::vector<std::string> all = errors_;
  all.insert(all.end(), pool_->Errors().begin(), pool_->Errors().end());
  all.insert(all.end(), events_->Errors().begin(), events_->Errors().end());
  return all;
}

void Boot::ClearErrors() {
  errors_.clear();
  pool_->ClearErrors();
  events_->ClearErrors();
}

}  // namespace host
