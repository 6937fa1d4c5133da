/*
 * Two small UEFI applications that print fixed text pages and run inside the host process.
 * FirmwareAppEntry gives the entry point to register for an image. Each entry point first calls
 * BeginRun, which records what the image was started with and finds the status to return, then
 * draws its page, takes a waiting key and returns that status. The records collect in the boot's
 * AppRuns state, where FirmwareAppRuns reads them.
 */
#include "platform/host/firmware_volume/firmware_apps.h"

#include <cstring>

#include "platform/host/firmware_volume/firmware_volume.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/loaded_image.h"

namespace host {
namespace {

struct AppRuns {
  std::vector<FirmwareAppRun> runs;
};

void Print(EFI_SYSTEM_TABLE *st, const std::u16string &text) { st->ConOut->OutputString(st->ConOut, text.c_str()); }

// Starts a run record from what the image was given; the profile entry of
// its file says what to return.
FirmwareAppRun &BeginRun(EFI_HANDLE image, EFI_SYSTEM_TABLE *st, const char *app, EFI_STATUS *exitStatus) {
  Boot &boot = Boot::Current();
  FirmwareAppRun run;
  run.app = app;
  VOID *protocol = nullptr;
  if (st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &protocol) == EFI_SUCCESS) {
    auto *loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(protocol);
    if (loaded->LoadOptions != nullptr && loaded->LoadOptionsSize != 0) {
      const UINT8 *bytes = static_cast<const UINT8 *>(loaded->LoadOptions);
      run.loadOptions.assign(bytes, bytes + loaded->LoadOptionsSize);
    }
    const EFI_DEVICE_PATH_PROTOCOL *node = loaded->FilePath;
    // Type, subtype and length are checked before the GUID is read: the node must be exactly the
    // 4-byte header and 16 GUID bytes. Otherwise run.file keeps its initial value.
    if (node != nullptr && node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_PIWG_FW_FILE_DP &&
        DevicePathNodeLength(node) == sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
      std::memcpy(&run.file, reinterpret_cast<const UINT8 *>(node) + sizeof(*node), sizeof(EFI_GUID));
    }
  }
  *exitStatus = EFI_SUCCESS;
  // The search does not stop at a match, so the last of several entries with this GUID decides.
  // Without a match the application returns EFI_SUCCESS.
  for (const FirmwareFileProfile &file : MachineFirmwareFiles(boot.GetMachine())) {
    if (GuidEquals(file.guid, run.file)) *exitStatus = static_cast<EFI_STATUS>(file.exitStatus);
  }
  // Cleared so that the null check below tests this call's result and not the loaded image
  // pointer.
  protocol = nullptr;
  if (st->BootServices->HandleProtocol(st->ConsoleOutHandle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &protocol) ==
          EFI_SUCCESS &&
      protocol != nullptr) {
    run.hadGraphics = true;
    run.graphicsMode = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(protocol)->Mode->Mode;
  }
  auto &runs = boot.State<AppRuns>().runs;
  // The reference returned below points into the vector, so it holds only until another run is
  // recorded.
  runs.push_back(std::move(run));
  return runs.back();
}

// "Press any key": takes one key when one is waiting (setup-sim's key
// source waits for the terminal), returns at once otherwise.
void TakeKey(EFI_SYSTEM_TABLE *st) {
  EFI_INPUT_KEY key;
  st->ConIn->ReadKeyStroke(st->ConIn, &key);
}

EFI_STATUS EFIAPI DiagnosticsEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  EFI_STATUS exitStatus;
  BeginRun(image, st, "diagnostics", &exitStatus);
  st->ConOut->ClearScreen(st->ConOut);
  Print(st, u"System Diagnostics\r\n");
  Print(st, u"==================\r\n\r\n");
  Print(st, u"  Memory test ................ Passed\r\n");
  Print(st, u"  Processor check ............ Passed\r\n");
  Print(st, u"  Storage self-test .......... Passed\r\n");
  Print(st, u"  Fan and thermal check ...... Passed\r\n\r\n");
  Print(st, u"Press any key to return to Setup.\r\n");
  TakeKey(st);
  return exitStatus;
}

EFI_STATUS EFIAPI UpdateEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  EFI_STATUS exitStatus;
  const FirmwareAppRun &run = BeginRun(image, st, "update", &exitStatus);
  st->ConOut->ClearScreen(st->ConOut);
  Print(st, u"BIOS Update from Local Media\r\n");
  Print(st, u"============================\r\n\r\n");
  std::u16string options = u"  Load options: " + std::u16string(run.loadOptions.empty() ? u"none" : u"");
  if (!run.loadOptions.empty()) {
    // Load options of the three bytes 7, 0, 0 give "3 bytes, first byte 7". The text is plain
    // ASCII, so it can be widened character by character below.
    std::string text =
        std::to_string(run.loadOptions.size()) + " bytes, first byte " + std::to_string(run.loadOptions[0]);
    options += std::u16string(text.begin(), text.end());
  }
  Print(st, options + u"\r\n");
  Print(st, u"  No update image found on local media.\r\n\r\n");
  Print(st, u"Press any key to return to Setup.\r\n");
  TakeKey(st);
  return exitStatus;
}

}  // namespace

const std::vector<FirmwareAppRun> &FirmwareAppRuns(Boot &boot) { return boot.State<AppRuns>().runs; }

// The names must match a profile's app text exactly, case included. AddFirmwareVolumes stores the
// result in the registered image without checking it for null.
EFI_IMAGE_ENTRY_POINT FirmwareAppEntry(const std::string &app) {
  if (app == "diagnostics") return &DiagnosticsEntry;
  if (app == "update") return &UpdateEntry;
  return nullptr;
}

}  // namespace host
