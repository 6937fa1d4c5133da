/*
 * Sets up the state that outlives a boot and writes the variables back to their file through a
 * handler given to the store.
 */
#include "platform/host/machine.h"

#include "platform/host/nv_file.h"

namespace host {

Machine::Machine(std::string nvPath) : nvPath_(std::move(nvPath)) {
  // 2026-01-01 12:00:00, local time of an unspecified zone.
  clock_ = EFI_TIME{2026, 1, 1, 12, 0, 0, 0, 0, 2047, 0, 0};
  if (!nvPath_.empty()) variables_.Assign(LoadNvFile(nvPath_));
  // Installed after loading, so filling the store does not write the file.
  variables_.SetNvChangeHandler([this] { return PersistNv(); });
}

Machine::~Machine() = default;

bool Machine::PersistNv() {
  // Memory-only variables count as saved.
  if (nvPath_.empty()) return true;
  nvError_.clear();
  return SaveNvFile(nvPath_, variables_.All(), &nvError_);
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
