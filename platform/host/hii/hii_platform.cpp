// Host HII platform: protocol tables, installation and config routing.
// Config strings handed in by drivers are outside input (see config_string.h).
#include "platform/host/hii/hii_platform.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/host/boot.h"
#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/machine.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {
namespace {

// Serves the HII database, string, config routing and form browser protocols to UEFI drivers from
// one HiiPlatform per Boot, owned by this slot. The thunks that need that object recover it from
// the driver's This pointer through OwnerOf, then pass the call to the database, the browser or a
// HiiPlatform method. Config strings go through Route, which splits them into requests, finds each
// driver by device path, calls its config access protocol and joins the answers. ExportConfig
// works from the other end, building requests out of the registered formsets. Install has to store
// the system table first, because pool memory and handle lookups depend on it.
struct HiiPlatformSlot {
  std::unique_ptr<HiiPlatform> Instance;
};

template <class P>
HiiPlatform *OwnerOf(const P *This) {
  // The cast below holds only while the protocol table is the first thing in Instance<P>, so that
  // its address is also the address of the wrapper. It also needs the very table the constructor
  // filled: a driver's own copy of the table has no Owner behind it.
  if (This == nullptr) return nullptr;
  return reinterpret_cast<const HiiPlatform::Instance<P> *>(This)->Owner;
}

// --- EFI_HII_DATABASE_PROTOCOL ---

EFI_STATUS EFIAPI DbNewPackageList(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *List,
                                   EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  HiiPlatform *hii = OwnerOf(This);
  if (hii == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<UINT8> path = DriverHandle != nullptr ? hii->DevicePathOf(DriverHandle) : std::vector<UINT8>{};
  return hii->Database().NewPackageList(List, DriverHandle, std::move(path), Handle);
}
EFI_STATUS EFIAPI DbRemovePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().RemovePackageList(Handle);
}
EFI_STATUS EFIAPI DbUpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                      const EFI_HII_PACKAGE_LIST_HEADER *List) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().UpdatePackageList(Handle, List);
}
EFI_STATUS EFIAPI DbListPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                     const EFI_GUID *PackageGuid, UINTN *HandleBufferLength, EFI_HII_HANDLE *Handle) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER
                        : hii->Database().ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle);
}
EFI_STATUS EFIAPI DbExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                       EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().ExportPackageLists(Handle, BufferSize, Buffer);
}
// Package notifications and keyboard layouts are not emulated.
EFI_STATUS EFIAPI DbRegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *,
                                          EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE, EFI_HANDLE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DbUnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, EFI_HANDLE) { return EFI_NOT_FOUND; }
EFI_STATUS EFIAPI DbFindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL *This, UINT16 *Length, EFI_GUID *) {
  if (Length == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI DbGetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *, UINT16 *Length,
                                      EFI_HII_KEYBOARD_LAYOUT *) {
  if (Length == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI DbSetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *Guid) {
  return Guid == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI DbGetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE PackageListHandle,
                                         EFI_HANDLE *DriverHandle) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().GetPackageListHandle(PackageListHandle, DriverHandle);
}

// --- EFI_HII_STRING_PROTOCOL ---

EFI_STATUS EFIAPI StrNewString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId,
                               const CHAR8 *Language, const CHAR16 *, const CHAR16 *String, const EFI_FONT_INFO *) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().NewString(PackageList, StringId, Language, String);
}
EFI_STATUS EFIAPI StrGetString(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language, EFI_HII_HANDLE PackageList,
                               EFI_STRING_ID StringId, CHAR16 *String, UINTN *StringSize,
                               EFI_FONT_INFO **StringFontInfo) {
  HiiPlatform *hii = OwnerOf(This);
  if (hii == nullptr) return EFI_INVALID_PARAMETER;
  // Font information is not kept: callers that ask receive none.
  if (StringFontInfo != nullptr) *StringFontInfo = nullptr;
  return hii->Database().GetString(Language, PackageList, StringId, String, StringSize);
}
EFI_STATUS EFIAPI StrSetString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                               const CHAR8 *Language, const CHAR16 *String, const EFI_FONT_INFO *) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().SetString(PackageList, StringId, Language, String);
}
EFI_STATUS EFIAPI StrGetLanguages(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, CHAR8 *Languages,
                                  UINTN *LanguagesSize) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->Database().GetLanguages(PackageList, Languages, LanguagesSize);
}
EFI_STATUS EFIAPI StrGetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, const CHAR8 *, CHAR8 *,
                                           UINTN *) {
  return EFI_UNSUPPORTED;  // secondary languages are not emulated
}

// --- EFI_HII_CONFIG_ROUTING_PROTOCOL ---

EFI_STATUS EFIAPI RtExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Request, CHAR16 **Progress,
                                  CHAR16 **Results) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->ExtractConfig(Request, Progress, Results);
}
EFI_STATUS EFIAPI RtExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, CHAR16 **Results) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->ExportConfig(Results);
}
EFI_STATUS EFIAPI RtRouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Configuration,
                                CHAR16 **Progress) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->RouteConfig(Configuration, Progress);
}
EFI_STATUS EFIAPI RtBlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigRequest,
                                  const UINT8 *Block, UINTN BlockSize, CHAR16 **Config, CHAR16 **Progress) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->BlockToConfig(ConfigRequest, Block, BlockSize, Config, Progress);
}
EFI_STATUS EFIAPI RtConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp, UINT8 *Block,
                                  UINTN *BlockSize, CHAR16 **Progress) {
  HiiPlatform *hii = OwnerOf(This);
  return hii == nullptr ? EFI_INVALID_PARAMETER : hii->ConfigToBlock(ConfigResp, Block, BlockSize, Progress);
}
EFI_STATUS EFIAPI RtGetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const CHAR16 *ConfigResp, const EFI_GUID *,
                                 const CHAR16 *, const EFI_DEVICE_PATH_PROTOCOL *, const UINT16 *,
                                 CHAR16 **AltCfgResp) {
  if (ConfigResp == nullptr || AltCfgResp == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;  // no alternative configurations are kept
}

// --- EFI_FORM_BROWSER2_PROTOCOL ---

EFI_STATUS EFIAPI FbSendForm(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handles, UINTN HandleCount,
                             EFI_GUID *FormSetGuid, EFI_FORM_ID FormId, const EFI_SCREEN_DESCRIPTOR *,
                             EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  HiiPlatform *hii = OwnerOf(This);
  if (hii == nullptr) return EFI_INVALID_PARAMETER;
  return hii->Browser().SendForm(Handles, HandleCount, FormSetGuid, FormId, ActionRequest);
}
EFI_STATUS EFIAPI FbBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize, CHAR16 *ResultsData,
                                    BOOLEAN RetrieveData, const EFI_GUID *VariableGuid, const CHAR16 *VariableName) {
  HiiPlatform *hii = OwnerOf(This);
  if (hii == nullptr) return EFI_INVALID_PARAMETER;
  return hii->Browser().BrowserCallback(ResultsDataSize, ResultsData, RetrieveData, VariableGuid, VariableName);
}

// Splits a multi-request string at each "&GUID=": start indices of requests.
std::vector<size_t> SplitRequests(std::u16string_view text) {
  // Index 0 is a start whatever the text holds, so an empty string counts as one empty request and
  // still goes through header parsing in Route.
  std::vector<size_t> starts = {0};
  for (size_t p = text.find(u"&GUID="); p != std::u16string_view::npos; p = text.find(u"&GUID=", p + 1)) {
    // The start skips the '&' so that each request begins at "GUID=". For "A&GUID=B" the match is
    // at 1 and the result is {0, 2}.
    starts.push_back(p + 1);
  }
  return starts;
}

}  // namespace

HiiPlatform::HiiPlatform() {
  database_protocol_.Protocol = {&DbNewPackageList,          &DbRemovePackageList,   &DbUpdatePackageList,
                                 &DbListPackageLists,        &DbExportPackageLists,  &DbRegisterPackageNotify,
                                 &DbUnregisterPackageNotify, &DbFindKeyboardLayouts, &DbGetKeyboardLayout,
                                 &DbSetKeyboardLayout,       &DbGetPackageListHandle};
  database_protocol_.Owner = this;
  string_protocol_.Protocol = {&StrNewString, &StrGetString, &StrSetString, &StrGetLanguages,
                               &StrGetSecondaryLanguages};
  string_protocol_.Owner = this;
  routing_protocol_.Protocol = {&RtExtractConfig, &RtExportConfig,  &RtRouteConfig,
                                &RtBlockToConfig, &RtConfigToBlock, &RtGetAltConfig};
  routing_protocol_.Owner = this;
  browser_protocol_.Protocol = {&FbSendForm, &FbBrowserCallback};
  browser_protocol_.Owner = this;
  browser_ = std::make_unique<FormBrowser>(*this);
}

HiiPlatform::~HiiPlatform() = default;

EFI_STATUS HiiPlatform::Install(Boot &boot) {
  HiiPlatformSlot &slot = boot.State<HiiPlatformSlot>();
  // One instance per Boot: a second call changes nothing and leaves the installed tables in place.
  if (slot.Instance) return EFI_ALREADY_STARTED;
  auto hii = std::make_unique<HiiPlatform>();
  // Set before the interfaces become visible, since without it PoolString returns null and every
  // handle lookup comes back empty.
  hii->systemTable_ = boot.SystemTable();
  EFI_HANDLE handle = nullptr;
  // A null handle asks boot services for a new one, and all four interfaces go on it together. The
  // closing nullptr ends the argument list and must stay last.
  EFI_STATUS s = boot.BootServices()->InstallMultipleProtocolInterfaces(
      &handle, &EFI_HII_DATABASE_PROTOCOL_GUID, hii->DatabaseProtocol(), &EFI_HII_STRING_PROTOCOL_GUID,
      hii->StringProtocol(), &EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, hii->RoutingProtocol(),
      &EFI_FORM_BROWSER2_PROTOCOL_GUID, hii->BrowserProtocol(), nullptr);
  // On failure the local unique_ptr destroys the instance and the slot stays empty, so Install can
  // be tried again.
  if (EFI_ERROR(s)) return s;
  hii->handle_ = handle;
  // Only the ownership moves. The object stays at its address, so the interface pointers just
  // installed remain valid.
  slot.Instance = std::move(hii);
  return EFI_SUCCESS;
}

// Null until Install has succeeded for this Boot. The slot keeps ownership, so callers must not
// delete the result.
HiiPlatform *HiiPlatform::Of(Boot &boot) { return boot.State<HiiPlatformSlot>().Instance.get(); }

void AddHiiPlatform(Machine &machine) {
  // The status of Install is not passed on; when installation fails, Of goes on returning null.
  machine.AddSetupStep("hii", [](Boot &boot) { HiiPlatform::Install(boot); });
}

CHAR16 *HiiPlatform::PoolString(std::u16string_view text) const {
  VOID *p = nullptr;
  if (systemTable_ == nullptr || EFI_ERROR(systemTable_->BootServices->AllocatePool(
                                     EfiBootServicesData, (text.size() + 1) * sizeof(CHAR16), &p))) {
    return nullptr;
  }
  CHAR16 *s = static_cast<CHAR16 *>(p);
  if (!text.empty()) std::memcpy(s, text.data(), text.size() * sizeof(CHAR16));
  s[text.size()] = 0;
  return s;
}

// Null is accepted, so callers can release an answer that a driver never set.
void HiiPlatform::FreePool(VOID *buffer) const {
  if (buffer != nullptr && systemTable_ != nullptr) systemTable_->BootServices->FreePool(buffer);
}

std::vector<UINT8> HiiPlatform::DevicePathOf(EFI_HANDLE handle) const {
  VOID *dp = nullptr;
  if (systemTable_ == nullptr ||
      EFI_ERROR(systemTable_->BootServices->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &dp)) ||
      dp == nullptr) {
    return {};
  }
  // A malformed or unterminated path gives size 0, so the copy is empty and the caller sees the
  // same result as for a handle without a path.
  size_t size = DevicePathSize(dp);
  const UINT8 *p = static_cast<const UINT8 *>(dp);
  return std::vector<UINT8>(p, p + size);
}

// The interface is looked up on every call and not cached, so a driver that has removed it is no
// longer found. The pointer still belongs to the driver.
EFI_HII_CONFIG_ACCESS_PROTOCOL *HiiPlatform::ConfigAccessOn(EFI_HANDLE handle) const {
  VOID *iface = nullptr;
  if (handle == nullptr || systemTable_ == nullptr ||
      EFI_ERROR(systemTable_->BootServices->HandleProtocol(handle, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &iface))) {
    return nullptr;
  }
  return static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(iface);
}

EFI_HANDLE HiiPlatform::FindConfigAccessHandle(const std::vector<UINT8> &path,
                                               EFI_HII_CONFIG_ACCESS_PROTOCOL **access) const {
  *access = nullptr;
  if (systemTable_ == nullptr || path.empty() || DevicePathSize(path.data(), path.size()) != path.size()) {
    return nullptr;
  }
  std::vector<UINT8> copy = path;
  auto *remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(copy.data());
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(
          systemTable_->BootServices->LocateDevicePath(&EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &remaining, &handle))) {
    return nullptr;
  }
  // Only a handle whose whole path matches serves the request.
  if (remaining == nullptr || remaining->Type != END_DEVICE_PATH_TYPE ||
      remaining->SubType != END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    return nullptr;
  }
  *access = ConfigAccessOn(handle);
  return *access != nullptr ? handle : nullptr;
}

std::u16string HiiPlatform::ExpandRequest(EFI_HANDLE driverHandle, const EFI_GUID &guid,
                                          const std::u16string &name) const {
  // The set sorts blocks by offset, then width, and drops exact repeats. Questions at (4,2), (0,1)
  // and (4,2) give two elements, (0,1) then (4,2). Blocks that overlap with different widths, such
  // as (4,1) and (4,2), both stay.
  std::set<std::pair<UINT64, UINT64>> blocks;
  for (const auto &record : database_.Lists()) {
    // GUID and name need not be unique among drivers, so only lists of this driver handle count.
    // If it registered several, their blocks all go into the one set.
    if (record->DriverHandle != driverHandle) continue;
    for (const IfrFormset &fs : database_.Formsets(*record)) {
      for (const IfrVarstore &vs : fs.Varstores) {
        if (vs.Kind != VarstoreKind::Buffer || !GuidEquals(vs.Guid, guid) ||
            std::u16string(vs.Name.begin(), vs.Name.end()) != name) {
          continue;
        }
        for (const IfrForm &form : fs.Forms) {
          for (const IfrStatement &st : form.Statements) {
            // Varstore ids are matched only inside the formset that declares them, since another
            // formset may use the same id for a different store. Statements without storage have
            // no width and add nothing.
            if (st.IsQuestion && st.VarStoreId == vs.Id && st.Width > 0) blocks.insert({st.VarOffset, st.Width});
          }
        }
      }
    }
  }
  // With no matching question the result is empty, and the caller sends the bare header.
  std::u16string out;
  for (const auto &[offset, width] : blocks) out += BuildRequestElement(offset, width);
  return out;
}

EFI_STATUS HiiPlatform::Route(const CHAR16 *text, CHAR16 **progress, CHAR16 **results, bool extract) {
  // Needs a non-null text and progress, and a non-null results when extract is set; the public
  // wrappers check this. The view covers the caller's own buffer, so an index into it converts
  // directly into a Progress pointer.
  std::u16string_view all(text, StrLen16(text));
  *progress = const_cast<CHAR16 *>(text);
  std::vector<size_t> starts = SplitRequests(all);
  std::u16string joined;
  // Requests are handled strictly in order and the first failure ends the loop. When routing,
  // drivers called before that point have already received their settings, and nothing is rolled
  // back.
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t start = starts[i];
    // The next start lies just after its '&', so subtracting 1 leaves the separator out. With
    // starts {0, 2}, the first request covers only index 0.
    size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : all.size();
    // A separate copy gives the driver a terminated string holding this request alone, and leaves
    // room to append blocks.
    std::u16string request(all.substr(start, end - start));
    ConfigHeader header;
    size_t errorAt = 0;
    // errorAt counts from the start of this request, so start is added to place Progress in the
    // caller's full string.
    if (EFI_ERROR(ParseConfigHeader(request, header, errorAt))) {
      *progress = const_cast<CHAR16 *>(text) + start + errorAt;
      return EFI_INVALID_PARAMETER;
    }
    EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
    EFI_HANDLE handle = FindConfigAccessHandle(header.Path, &access);
    if (handle == nullptr) {
      *progress = const_cast<CHAR16 *>(text) + start;
      return EFI_NOT_FOUND;
    }
    // Only a bare header is expanded, that is, one whose length is the whole request. A request
    // that already names its elements goes to the driver unchanged, as does one without the
    // GuidAndNameLowerCase flag.
    if (extract && header.Length == request.size() && header.GuidAndNameLowerCase) {
      request += ExpandRequest(handle, header.Guid, header.Name);
    }
    // Receives the driver's Progress, which is not passed on: the driver was given the local copy,
    // perhaps expanded, so a position in it does not fit the caller's text.
    CHAR16 *inner = nullptr;
    CHAR16 *answer = nullptr;
    EFI_STATUS s;
    if (extract) {
      s = access->ExtractConfig(access, request.c_str(), &inner, &answer);
    } else {
      s = access->RouteConfig(access, request.c_str(), &inner);
    }
    if (EFI_ERROR(s)) {
      // As firmware does: Progress at the "GUID" of the request that failed.
      *progress = const_cast<CHAR16 *>(text) + start;
      // A driver may have set an answer even though it failed, so it is released here too.
      FreePool(answer);
      return s;
    }
    if (extract && answer != nullptr) {
      // The separator goes in only between answers, so "A" and "B" become "A&B" with no stray '&'
      // at either end.
      if (!joined.empty()) joined.push_back(u'&');
      joined.append(answer, StrLen16(answer));
    }
    FreePool(answer);
  }
  if (extract) {
    // Results are handed over only after every request has succeeded; text gathered before a
    // failure is discarded. If this allocation fails, Progress still points at the start of the
    // text.
    CHAR16 *out = PoolString(joined);
    if (out == nullptr) return EFI_OUT_OF_RESOURCES;
    *results = out;
  }
  *progress = const_cast<CHAR16 *>(text) + all.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiPlatform::ExtractConfig(const CHAR16 *request, CHAR16 **progress, CHAR16 **results) {
  // Route writes through both pointers without checking them, so they are refused here. *results
  // is then cleared, and callers see null on any later failure.
  if (progress == nullptr || results == nullptr) return EFI_INVALID_PARAMETER;
  *results = nullptr;
  if (request == nullptr) {
    *progress = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  return Route(request, progress, results, true);
}

EFI_STATUS HiiPlatform::RouteConfig(const CHAR16 *configuration, CHAR16 **progress) {
  if (progress == nullptr) return EFI_INVALID_PARAMETER;
  if (configuration == nullptr) {
    *progress = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  // Null results is fine here, because Route touches that pointer only when extracting.
  return Route(configuration, progress, nullptr, false);
}

EFI_STATUS HiiPlatform::ExportConfig(CHAR16 **results) {
  if (results == nullptr) return EFI_INVALID_PARAMETER;
  *results = nullptr;
  // Every buffer varstore of every formset registered with a driver handle.
  std::u16string joined;
  for (const auto &record : database_.Lists()) {
    if (record->DriverHandle == nullptr || record->DevicePath.empty()) continue;
    EFI_HII_CONFIG_ACCESS_PROTOCOL *access = ConfigAccessOn(record->DriverHandle);
    if (access == nullptr) continue;
    for (const IfrFormset &fs : database_.Formsets(*record)) {
      for (const IfrVarstore &vs : fs.Varstores) {
        if (vs.Kind != VarstoreKind::Buffer) continue;
        std::u16string name(vs.Name.begin(), vs.Name.end());
        std::u16string request =
            BuildConfigHeader(vs.Guid, name, record->DevicePath.data(), record->DevicePath.size()) +
            ExpandRequest(record->DriverHandle, vs.Guid, name);
        CHAR16 *progress = nullptr;
        CHAR16 *answer = nullptr;
        if (!EFI_ERROR(access->ExtractConfig(access, request.c_str(), &progress, &answer)) && answer != nullptr) {
          if (!joined.empty()) joined.push_back(u'&');
          joined.append(answer, StrLen16(answer));
        }
        FreePool(answer);
      }
    }
  }
  CHAR16 *out = PoolString(joined);
  if (out == nullptr) return EFI_OUT_OF_RESOURCES;
  *results = out;
  return EFI_SUCCESS;
}

EFI_STATUS HiiPlatform::BlockToConfig(const CHAR16 *request, const UINT8 *block, UINTN blockSize, CHAR16 **config,
                                      CHAR16 **progress) {
  if (request == nullptr || config == nullptr || progress == nullptr) {
    // Progress is set whenever there is somewhere to write it: null for a null request, otherwise
    // the start of the request.
    if (progress != nullptr) *progress = const_cast<CHAR16 *>(request);
    return EFI_INVALID_PARAMETER;
  }
  *progress = const_cast<CHAR16 *>(request);
  if (block == nullptr) return EFI_INVALID_PARAMETER;
  std::u16string_view text(request, StrLen16(request));
  std::u16string out;
  size_t at = 0;
  // The index at is turned into Progress on success and failure alike, so it must be applied
  // before the status is tested.
  EFI_STATUS s = BlockToConfigText(text, block, blockSize, out, at);
  *progress = const_cast<CHAR16 *>(request) + at;
  if (EFI_ERROR(s)) return s;
  // *config is written only once the pool copy exists; on any failure it keeps the caller's value.
  CHAR16 *pool = PoolString(out);
  if (pool == nullptr) return EFI_OUT_OF_RESOURCES;
  *config = pool;
  return EFI_SUCCESS;
}

EFI_STATUS HiiPlatform::ConfigToBlock(const CHAR16 *response, UINT8 *block, UINTN *blockSize, CHAR16 **progress) {
  if (response == nullptr || blockSize == nullptr || progress == nullptr) {
    if (progress != nullptr) *progress = const_cast<CHAR16 *>(response);
    return EFI_INVALID_PARAMETER;
  }
  *progress = const_cast<CHAR16 *>(response);
  // Refused before any size is worked out, so a caller asking for the needed size must still pass
  // a non-null block.
  if (block == nullptr) return EFI_INVALID_PARAMETER;
  std::u16string_view text(response, StrLen16(response));
  // Work is done on a local size, so the caller's value changes only in the cases chosen below.
  size_t size = *blockSize;
  size_t at = 0;
  EFI_STATUS s = ConfigToBlockBytes(text, block, size, at);
  *progress = const_cast<CHAR16 *>(response) + at;
  // EFI_BUFFER_TOO_SMALL counts as an error but still reports a size, so it is named separately.
  // After any other error *blockSize keeps its input value.
  if (!EFI_ERROR(s) || s == EFI_BUFFER_TOO_SMALL) *blockSize = size;
  return s;
}

}  // namespace host
