// Host graphics output: an EFI_GRAPHICS_OUTPUT_PROTOCOL on the console-output
// handle with the modes of the machine's profile. There is no frame buffer:
// SetMode records the mode, Blt answers EFI_UNSUPPORTED. QueryMode hands
// out a pool copy of the mode's information (the caller frees it).
//
//   host::AddGraphicsOutput(machine, profile.graphicsModes, profile.graphicsMode);
//   host::Boot boot(machine);
//   boot.RunSetupSteps();
//   host::GraphicsOutput::Of(boot)->CurrentMode();
#pragma once

#include <memory>
#include <vector>

#include "platform/host/boot.h"
#include "platform/host/machine.h"
#include "platform/host/profile/profile.h"
#include "uefi/protocol/graphics_output.h"

namespace host {

// Adds the set-up step "graphics" that installs the protocol with Modes at
// every boot, mode InitialMode set. No modes: nothing is installed.
void AddGraphicsOutput(Machine &machine, std::vector<GraphicsModeProfile> modes, uint32_t initialMode);

class GraphicsOutput {
 public:
  GraphicsOutput();
  ~GraphicsOutput();

  // Null when the protocol was not installed this boot.
  static GraphicsOutput *Of(Boot &boot);
  void Install(Boot &boot, const std::vector<GraphicsModeProfile> &modes, uint32_t initialMode);

  EFI_GRAPHICS_OUTPUT_PROTOCOL *Protocol();
  UINT32 CurrentMode() const;
  // The modes SetMode was called with this boot, in order.
  const std::vector<UINT32> &SetModeCalls() const;
  // QueryMode of this mode fails with Status from now on (EFI_SUCCESS: as before).
  void FailQuery(UINT32 mode, EFI_STATUS status);

  struct Record;

 private:
  std::unique_ptr<Record> record_;
};

}  // namespace host
