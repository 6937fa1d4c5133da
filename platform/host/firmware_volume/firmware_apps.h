// The applications of the host firmware volumes. They run in this process,
// started by LoadImage/StartImage like any image, and act as stand-ins for
// the real ones:
//   "diagnostics"  clears the screen, draws its own page of check results on
//                  ConOut, reads one key if one is there ("press any key")
//                  and returns;
//   "update"       draws a page that names the load options it was given,
//                  reads one key if one is there and returns.
// Each returns the exitStatus of its profile entry and records its run.
#pragma once

#include <string>
#include <vector>

#include "platform/host/boot.h"

namespace host {

struct FirmwareAppRun {
  EFI_GUID file{};
  std::string app;
  std::vector<UINT8> loadOptions;  // as LoadOptions/LoadOptionsSize held them at start
  bool hadGraphics = false;        // the console had a graphics output protocol
  UINT32 graphicsMode = 0;         // its mode at start
};

// The applications run this boot, in order.
const std::vector<FirmwareAppRun> &FirmwareAppRuns(Boot &boot);

// The entry point of an application kind; null for an unknown one.
EFI_IMAGE_ENTRY_POINT FirmwareAppEntry(const std::string &app);

}  // namespace host
