#include "platform/host/machine.h"

#include <ctime>

#include "platform/host/nv_file.h"

namespace host {
namespace {

constexpr char16_t kRtcOffsetName[] = u"RtcOffset";
constexpr UINT32 kRtcOffsetAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// What the clock keeps beside its count: the seconds it runs ahead of the
// host, and the zone and daylight flags the last SetTime gave.
struct RtcOffset {
  int64_t Seconds = 0;
  INT16 TimeZone = 2047;  // unspecified
  UINT8 Daylight = 0;
};
constexpr size_t kRtcOffsetSize = 11;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

int64_t SecondsOf(const EFI_TIME &t) {
  return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

EFI_TIME TimeOf(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  EFI_TIME t{};
  t.Year = static_cast<UINT16>(year);
  t.Month = static_cast<UINT8>(month);
  t.Day = static_cast<UINT8>(day);
  t.Hour = static_cast<UINT8>(rest / 3600);
  t.Minute = static_cast<UINT8>(rest / 60 % 60);
  t.Second = static_cast<UINT8>(rest % 60);
  return t;
}

// The host's local time, counted as the clock counts a civil date.
int64_t HostLocalSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EFI_TIME t{};
  t.Year = static_cast<UINT16>(local.tm_year + 1900);
  t.Month = static_cast<UINT8>(local.tm_mon + 1);
  t.Day = static_cast<UINT8>(local.tm_mday);
  t.Hour = static_cast<UINT8>(local.tm_hour);
  t.Minute = static_cast<UINT8>(local.tm_min);
  t.Second = static_cast<UINT8>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return SecondsOf(t);
}

RtcOffset ReadOffset(const VariableStore &store) {
  RtcOffset offset;
  const Variable *v = store.Find(kRtcOffsetName, kRtcVariableGuid);
  if (v == nullptr || v->data.size() != kRtcOffsetSize) return offset;
  uint64_t seconds = 0;
  for (int i = 7; i >= 0; --i) seconds = (seconds << 8) | v->data[i];
  offset.Seconds = static_cast<int64_t>(seconds);
  offset.TimeZone = static_cast<INT16>(v->data[8] | (v->data[9] << 8));
  offset.Daylight = v->data[10];
  return offset;
}

}  // namespace

Machine::Machine(std::string nvPath) : nvPath_(std::move(nvPath)) {
  bool outdated = false;
  if (!nvPath_.empty()) variables_.Assign(LoadNvFile(nvPath_, &outdated));
  variables_.SetNvChangeHandler([this] { return PersistNv(); });
  // A file of an older version is written again at once in the current
  // form (with its trailer); when it cannot be, it stays as it was.
  if (outdated) PersistNv();
}

Machine::~Machine() {
  // Changes still held by an open batch are written before the machine goes.
  if (batchDepth_ != 0) {
    batchDepth_ = 1;
    EndNvBatch();
  }
}

void Machine::BeginNvBatch() {
  if (batchDepth_++ != 0) return;
  batchDirty_ = false;
  batchBefore_ = variables_.All();
}

bool Machine::EndNvBatch() {
  if (batchDepth_ == 0 || --batchDepth_ != 0) return true;
  bool written = !batchDirty_ || PersistNv();
  if (!written) variables_.Assign(std::move(batchBefore_));
  batchBefore_.clear();
  batchDirty_ = false;
  return written;
}

bool Machine::PersistNv() {
  if (nvPath_.empty()) return true;
  if (batchDepth_ != 0) {
    batchDirty_ = true;
    return true;
  }
  ++nvWrites_;
  nvError_.clear();
  if (SaveNvFile(nvPath_, variables_.All(), &nvError_)) return true;
  nvLastFailure_ = nvError_;
  return false;
}

EFI_TIME Machine::Clock() const {
  RtcOffset offset = ReadOffset(variables_);
  EFI_TIME t = TimeOf((fixedHostTime_ ? *fixedHostTime_ : HostLocalSeconds()) + offset.Seconds);
  t.TimeZone = offset.TimeZone;
  t.Daylight = offset.Daylight;
  return t;
}

void Machine::SetClock(const EFI_TIME &time) {
  const int64_t seconds = SecondsOf(time) - (fixedHostTime_ ? *fixedHostTime_ : HostLocalSeconds());
  std::vector<UINT8> data(kRtcOffsetSize, 0);
  for (int i = 0; i < 8; ++i) data[i] = static_cast<UINT8>(static_cast<uint64_t>(seconds) >> (8 * i));
  data[8] = static_cast<UINT8>(time.TimeZone);
  data[9] = static_cast<UINT8>(static_cast<UINT16>(time.TimeZone) >> 8);
  data[10] = time.Daylight;
  variables_.SetVariable(kRtcOffsetName, &kRtcVariableGuid, kRtcOffsetAttributes, data.size(), data.data());
}

void Machine::FixHostTime(const EFI_TIME &time) { fixedHostTime_ = SecondsOf(time); }

void Machine::AdvanceHostTime(int64_t seconds) {
  fixedHostTime_ = (fixedHostTime_ ? *fixedHostTime_ : HostLocalSeconds()) + seconds;
}

void Machine::RecordReset(ResetRecord record) {
  ++resets_;
  lastReset_ = std::move(record);
}

void Machine::AddSetupStep(std::string name, SetupStep step) { steps_.emplace_back(std::move(name), std::move(step)); }

void Machine::RegisterImage(RegisteredImage image) {
  // Gives the image bytes to match: "shell" becomes "host image: shell".
  if (image.fileBytes.empty()) {
    std::string token = "host image: " + image.name;
    image.fileBytes.assign(token.begin(), token.end());
  }
  images_.push_back(std::move(image));
}

}  // namespace host
