// The whole host platform with the profile's firmware volumes, graphics
// modes and second CMOS bank; a test fixture edits the profile before the
// first boot.
#pragma once

#include <functional>

#include "driver/content/form_packages.h"
#include "driver/core/globals.h"
#include "driver/launch/device_path.h"
#include "driver/launch/launch_handlers.h"
#include "platform/host/firmware_volume/firmware_apps.h"
#include "platform/host/firmware_volume/firmware_volume.h"
#include "platform/host/graphics/graphics_output.h"
#include "tests/support/setup_fixture.h"
#include "uefi/protocol/hii_config_access.h"

class LaunchTest : public SetupTest {
 protected:
  // Changes to the default profile, made before the machine is prepared.
  virtual void EditProfile(host::PlatformProfile &profile) {}
  host::PlatformProfile Profile() override {
    host::PlatformProfile profile = SetupTest::Profile();
    EditProfile(profile);
    return profile;
  }

  // Calls a handler as the dispatch does for a selection.
  static EFI_STATUS Run(QuestionHandler handler, EFI_QUESTION_ID id,
                        EFI_BROWSER_ACTION action = EFI_BROWSER_ACTION_CHANGING) {
    EFI_IFR_TYPE_VALUE value = {};
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    HandlerArgs args = {};
    args.Action = action;
    args.QuestionId = id;
    args.Type = EFI_IFR_TYPE_ACTION;
    args.Value = &value;
    args.ActionRequest = &request;
    return handler(&args);
  }

  const std::vector<host::FirmwareAppRun> &Runs() { return host::FirmwareAppRuns(Boot()); }
  host::FirmwareVolumes &Volumes() { return *host::FirmwareVolumes::Of(Boot()); }
  host::GraphicsOutput *Graphics() { return host::GraphicsOutput::Of(Boot()); }

  // The bytes of a path through its end node, or empty for null.
  static std::vector<UINT8> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *path) {
    UINTN length = GetDevicePathLength(path);
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(path);
    return length == 0 ? std::vector<UINT8>() : std::vector<UINT8>(bytes, bytes + length);
  }
};
