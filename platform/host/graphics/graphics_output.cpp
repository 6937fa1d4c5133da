/*
 * Emulates a graphics output protocol whose modes come from the profile and which draws nothing.
 * AddGraphicsOutput adds a set-up step, and Install then fills one Record and puts its protocol on
 * the console output handle. The protocol functions get back to the Record from the This pointer.
 * They keep the current mode up to date, log SetMode calls and return the failures set with
 * FailQuery.
 */
#include "platform/host/graphics/graphics_output.h"

#include <cstring>
#include <map>

namespace host {

// protocol points to mode and mode points to info, all within the same record, so it must not be
// moved or copied after Install. GraphicsOutput holds it by unique_ptr for that reason.
struct GraphicsOutput::Record {
  EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;  // first: the protocol pointer is the record
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info;  // of the current mode
  std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
  std::vector<UINT32> setModeCalls;
  std::map<UINT32, EFI_STATUS> queryFailures;
  bool installed = false;

  static Record *From(EFI_GRAPHICS_OUTPUT_PROTOCOL *p) { return reinterpret_cast<Record *>(p); }
};

namespace {

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info(const GraphicsModeProfile &m) {
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info{};
  info.Version = 0;
  info.HorizontalResolution = m.horizontal;
  info.VerticalResolution = m.vertical;
  info.PixelFormat = PixelBltOnly;
  info.PixelsPerScanLine = m.horizontal;
  return info;
}

EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  if (This == nullptr || SizeOfInfo == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  auto *r = GraphicsOutput::Record::From(This);
  if (ModeNumber >= r->modes.size()) return EFI_INVALID_PARAMETER;
  // Looked up after the range check, so a failure set for a mode that does not exist has no
  // effect.
  auto failure = r->queryFailures.find(ModeNumber);
  if (failure != r->queryFailures.end()) return failure->second;
  VOID *buffer = nullptr;
  EFI_STATUS status = Boot::Current().GetPool().Allocate(EfiBootServicesData, sizeof(**Info), &buffer);
  if (EFI_ERROR(status)) return status;
  // The caller gets a pool copy of its own, which it can change or free without touching the mode
  // table.
  std::memcpy(buffer, &r->modes[ModeNumber], sizeof(**Info));
  *Info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(buffer);
  *SizeOfInfo = sizeof(**Info);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  auto *r = GraphicsOutput::Record::From(This);
  // Logged before the range check, so refused mode numbers show up in SetModeCalls too.
  r->setModeCalls.push_back(ModeNumber);
  if (ModeNumber >= r->modes.size()) return EFI_UNSUPPORTED;
  r->mode.Mode = ModeNumber;
  // Copied into place because mode.Info keeps pointing at r->info; a client reading through it
  // sees the new resolution at once.
  r->info = r->modes[ModeNumber];
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY, UINTN DestinationX,
                      UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta) {
  return EFI_UNSUPPORTED;
}

}  // namespace

GraphicsOutput::GraphicsOutput() : record_(std::make_unique<Record>()) {}
GraphicsOutput::~GraphicsOutput() = default;

GraphicsOutput *GraphicsOutput::Of(Boot &boot) {
  GraphicsOutput &state = boot.State<GraphicsOutput>();
  return state.record_->installed ? &state : nullptr;
}

void GraphicsOutput::Install(Boot &boot, const std::vector<GraphicsModeProfile> &modes, uint32_t initialMode) {
  // A second call would append the modes again and change a protocol already in use.
  if (modes.empty() || record_->installed) return;
  Record &r = *record_;
  for (const GraphicsModeProfile &m : modes) r.modes.push_back(Info(m));
  // An initial mode out of range falls back to the first: with 3 modes, 5 becomes 0.
  UINT32 current = initialMode < modes.size() ? initialMode : 0;
  r.info = r.modes[current];
  // Leaves the frame buffer address and size at zero, which fits the PixelBltOnly format of the
  // modes.
  r.mode = {};
  r.mode.MaxMode = static_cast<UINT32>(r.modes.size());
  r.mode.Mode = current;
  r.mode.Info = &r.info;
  r.mode.SizeOfInfo = sizeof(r.info);
  r.protocol = {&QueryMode, &SetMode, &Blt, &r.mode};
  // An existing handle is passed, so the protocol joins the console's handle, where the firmware
  // applications look for it.
  EFI_HANDLE conOut = boot.SystemTable()->ConsoleOutHandle;
  EFI_STATUS status =
      boot.Handles().Install(&conOut, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &r.protocol);
  if (EFI_ERROR(status)) {
    boot.RecordError("graphics output not installed: status " + std::to_string(status));
    return;
  }
  // Set only on success, so Of returns null after a failed install.
  r.installed = true;
}

EFI_GRAPHICS_OUTPUT_PROTOCOL *GraphicsOutput::Protocol() { return &record_->protocol; }
UINT32 GraphicsOutput::CurrentMode() const { return record_->mode.Mode; }
const std::vector<UINT32> &GraphicsOutput::SetModeCalls() const { return record_->setModeCalls; }

// EFI_SUCCESS takes back a failure set earlier; another status is returned by each QueryMode for
// that mode until then.
void GraphicsOutput::FailQuery(UINT32 mode, EFI_STATUS status) {
  if (status == EFI_SUCCESS) {
    record_->queryFailures.erase(mode);
  } else {
    record_->queryFailures[mode] = status;
  }
}

void AddGraphicsOutput(Machine &machine, std::vector<GraphicsModeProfile> modes, uint32_t initialMode) {
  if (modes.empty()) return;
  auto shared = std::make_shared<const std::vector<GraphicsModeProfile>>(std::move(modes));
  machine.AddSetupStep("graphics", [shared, initialMode](Boot &boot) {
    boot.State<GraphicsOutput>().Install(boot, *shared, initialMode);
  });
}

}  // namespace host
