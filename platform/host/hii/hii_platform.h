// The HII platform of a host boot: EFI_HII_DATABASE_PROTOCOL,
// EFI_HII_STRING_PROTOCOL, EFI_HII_CONFIG_ROUTING_PROTOCOL and
// EFI_FORM_BROWSER2_PROTOCOL, installed together on one new handle, with the
// form browser model behind the last one.
//
// Installing, from a platform set-up step (every boot of a machine):
//
//   host::AddHiiPlatform(machine);             // adds the "hii" set-up step
//   // or, inside a step of one boot:
//   host::HiiPlatform::Install(boot);
//
// Host code reaches the instance of the running boot with
// host::HiiPlatform::Of(boot) (null before Install) and the browser model
// with ->Browser() (see form_browser.h). The instance lives in the boot's
// state and ends with the boot.
//
// Config routing, as the platform's firmware does it: a multi-request string
// is split at each "&GUID=", each request goes to the
// EFI_HII_CONFIG_ACCESS_PROTOCOL on the handle whose device path is exactly
// the PATH of its header (found with LocateDevicePath, any case of hex), and
// the answers are joined with '&'. A header-only ExtractConfig request whose
// GUID and NAME are in lower case is first expanded into one
// OFFSET/WIDTH element per question bound to that varstore in the IFR of the
// driver handle's package lists (sorted by offset); with upper case in GUID
// or NAME the driver receives the bare header.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/host/hii/hii_database.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/system_table.h"

namespace host {

class Boot;
class Machine;
class FormBrowser;

class HiiPlatform {
 public:
  HiiPlatform();
  HiiPlatform(const HiiPlatform &) = delete;
  HiiPlatform &operator=(const HiiPlatform &) = delete;
  ~HiiPlatform();

  // Makes the instance of `boot` and installs its four protocols on a new
  // handle. A second call in the same boot returns EFI_ALREADY_STARTED.
  static EFI_STATUS Install(Boot &boot);
  // The instance of `boot`, or null when none was installed.
  static HiiPlatform *Of(Boot &boot);

  HiiDatabase &Database() { return database_; }
  FormBrowser &Browser() { return *browser_; }
  EFI_SYSTEM_TABLE *SystemTable() const { return systemTable_; }
  EFI_HANDLE Handle() const { return handle_; }

  EFI_HII_DATABASE_PROTOCOL *DatabaseProtocol() { return &database_protocol_.Protocol; }
  EFI_HII_STRING_PROTOCOL *StringProtocol() { return &string_protocol_.Protocol; }
  EFI_HII_CONFIG_ROUTING_PROTOCOL *RoutingProtocol() { return &routing_protocol_.Protocol; }
  EFI_FORM_BROWSER2_PROTOCOL *BrowserProtocol() { return &browser_protocol_.Protocol; }

  // Config routing (the protocol functions without This). Results and
  // Config are pool strings that the caller frees.
  EFI_STATUS ExtractConfig(const CHAR16 *request, CHAR16 **progress, CHAR16 **results);
  EFI_STATUS RouteConfig(const CHAR16 *configuration, CHAR16 **progress);
  EFI_STATUS ExportConfig(CHAR16 **results);
  EFI_STATUS BlockToConfig(const CHAR16 *request, const UINT8 *block, UINTN blockSize, CHAR16 **config,
                           CHAR16 **progress);
  EFI_STATUS ConfigToBlock(const CHAR16 *response, UINT8 *block, UINTN *blockSize, CHAR16 **progress);

  // Helpers shared with the browser.
  // A pool copy of `text` with its NUL, or null when the pool refuses.
  CHAR16 *PoolString(std::u16string_view text) const;
  void FreePool(VOID *buffer) const;
  // The device path bytes of a handle (end node included), empty without one.
  std::vector<UINT8> DevicePathOf(EFI_HANDLE handle) const;
  // The config-access protocol on a handle, or null.
  EFI_HII_CONFIG_ACCESS_PROTOCOL *ConfigAccessOn(EFI_HANDLE handle) const;

  template <class P>
  struct Instance {
    P Protocol;
    HiiPlatform *Owner;
  };

 private:
  EFI_STATUS Route(const CHAR16 *text, CHAR16 **progress, CHAR16 **results, bool extract);
  // The handle whose device path is exactly `path`, carrying config access.
  EFI_HANDLE FindConfigAccessHandle(const std::vector<UINT8> &path, EFI_HII_CONFIG_ACCESS_PROTOCOL **access) const;
  // The OFFSET/WIDTH elements of the questions bound to a varstore, from
  // the IFR registered with `driverHandle`; empty when none is found.
  std::u16string ExpandRequest(EFI_HANDLE driverHandle, const EFI_GUID &guid, const std::u16string &name) const;

  EFI_SYSTEM_TABLE *systemTable_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  HiiDatabase database_;
  std::unique_ptr<FormBrowser> browser_;
  Instance<EFI_HII_DATABASE_PROTOCOL> database_protocol_;
  Instance<EFI_HII_STRING_PROTOCOL> string_protocol_;
  Instance<EFI_HII_CONFIG_ROUTING_PROTOCOL> routing_protocol_;
  Instance<EFI_FORM_BROWSER2_PROTOCOL> browser_protocol_;
};

// Adds the set-up step "hii" to a machine: every boot installs the platform.
void AddHiiPlatform(Machine &machine);

}  // namespace host
