// A small driver for the HII platform tests: one formset built from IFR
// bytes, a handle with a vendor device path and an
// EFI_HII_CONFIG_ACCESS_PROTOCOL whose ExtractConfig and RouteConfig move the
// variable "TestConfig" through BlockToConfig and ConfigToBlock, as a real
// driver does. It records every request and callback it receives.
//
// Form 1 "Main":
//   subtitle "Options"
//   checkbox "Fast Boot"   0x100  offset 0  interactive, default on
//   one-of   "Mode"        0x101  offset 1  Legacy 0 / UEFI 1 (default)
//   numeric  "Timeout"     0x102  offset 2  interactive, width 2, 0..60, DEFAULT 5
//   suppress-if Mode == 0: text "Secret Item"
//   gray-out-if Fast Boot == 1: checkbox "Locked Item" 0x103 offset 4
//   ref      "Advanced"    0x104  to form 2
//   action   "Reset Now"   0x105  interactive
//   text     "Version" "1.0"
// Form 2 "Advanced":
//   checkbox "Deep Option" 0x200  offset 5
//
// TestDriver(OtherContent()) registers a second formset "Other" under a path
// of its own, for the browser's sessions of several formsets: varstores
// "OtherConfig" (4 bytes, checkbox "Wake On LAN" 0x300 at offset 0, the
// variable it moves) and "TestConfig" (declared again, not moved).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/platform/host/hii/hii_test_data.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"

namespace hii_test {

constexpr EFI_GUID kFormsetGuid = {0x5a1e0001, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67}};
constexpr EFI_GUID kVarGuid = {0x5a1e0002, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x68}};
constexpr EFI_GUID kListGuid = {0x5a1e0003, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x69}};
constexpr EFI_GUID kOtherFormsetGuid = {0x5a1e0004, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x6a}};
constexpr EFI_GUID kOtherListGuid = {0x5a1e0005, 0x1234, 0x4567, {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x6b}};
constexpr UINT32 kVarAttributes = 0x3;  // non-volatile, boot service

// clang-format off
enum : EFI_QUESTION_ID { kFastBoot = 0x100, kMode = 0x101, kTimeout = 0x102, kLocked = 0x103, kAdvanced = 0x104,
                         kResetNow = 0x105, kDeep = 0x200, kWakeOnLan = 0x300 };
// clang-format on

inline Bytes TestForms() {
  Ifr f;
  f.FormSet(kFormsetGuid, 1)
      .DefaultStore(16, EFI_HII_DEFAULT_CLASS_STANDARD)
      .Varstore(kVarGuid, 1, 8, "TestConfig")
      .GuidClass(EFI_IFR_EXTEND_OP_CLASS, 1)
      .Form(1, 2)
      .Subtitle(3)
      .CheckBox(4, kFastBoot, 1, 0, EFI_IFR_FLAG_CALLBACK, EFI_IFR_CHECKBOX_DEFAULT)
      .End()
      .OneOf(5, kMode, 1, 1)
      .Option(6, 0)
      .Option(7, 1, EFI_IFR_OPTION_DEFAULT)
      .End()
      .Numeric(EFI_IFR_NUMERIC_OP, 8, kTimeout, 1, 2, EFI_IFR_FLAG_CALLBACK, 2, 0, 60, 1)
      .Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 5, 2)
      .End()
      .SuppressIf()
      .EqIdVal(kMode, 0)
      .Text(9, 0)
      .End()
      .GrayOutIf()
      .EqIdVal(kFastBoot, 1)
      .CheckBox(10, kLocked, 1, 4, 0, 0)
      .End()
      .End()
      .Ref(11, kAdvanced, 2)
      .Action(13, kResetNow, EFI_IFR_FLAG_CALLBACK)
      .Text(14, 15)
      .End()
      .Form(2, 12)
      .CheckBox(17, kDeep, 1, 5, 0, 0)
      .End()
      .End()
      .End();
  return f.Package();
}

inline Bytes TestStrings() {
  return StringPackage("en-US", {u"Test Setup", u"Main", u"Options", u"Fast Boot", u"Mode", u"Legacy", u"UEFI",
                                 u"Timeout", u"Secret Item", u"Locked Item", u"Advanced", u"Advanced", u"Reset Now",
                                 u"Version", u"1.0", u"Standard", u"Deep Option"});
}

inline Bytes OtherForms() {
  Ifr f;
  f.FormSet(kOtherFormsetGuid, 1)
      .Varstore(kVarGuid, 1, 4, "OtherConfig")
      .Varstore(kVarGuid, 2, 8, "TestConfig")
      .Form(1, 2)
      .CheckBox(3, kWakeOnLan, 1, 0, 0, 0)
      .End()
      .End()
      .End();
  return f.Package();
}

// What a TestDriver registers and the variable its config access moves.
struct TestDriverContent {
  EFI_GUID Formset;  // also the GUID of its vendor device path
  EFI_GUID List;
  const char16_t *Variable;
  UINTN VariableSize;
  Bytes Forms;
  Bytes Strings;
};

inline TestDriverContent TestContent() {
  return {kFormsetGuid, kListGuid, u"TestConfig", 8, TestForms(), TestStrings()};
}
inline TestDriverContent OtherContent() {
  return {kOtherFormsetGuid, kOtherListGuid,
          u"OtherConfig",    4,
          OtherForms(),      StringPackage("en-US", {u"Other Setup", u"Other", u"Wake On LAN"})};
}

struct CallbackRecord {
  EFI_BROWSER_ACTION Action;
  EFI_QUESTION_ID Question;
  UINT8 Type;
  UINT64 Value;
};

class TestDriver {
 public:
  struct Instance {
    EFI_HII_CONFIG_ACCESS_PROTOCOL Protocol;
    TestDriver *Owner;
  };

  TestDriver() : content_(TestContent()) {}
  explicit TestDriver(TestDriverContent content) : content_(std::move(content)) {}

  // Registers the formset through the boot's protocols.
  void Start(EFI_SYSTEM_TABLE *st) {
    st_ = st;
    instance_.Protocol = {&Extract, &Route, &Call};
    instance_.Owner = this;
    path_ = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
    PutGuid(path_, content_.Formset);
    path_.insert(path_.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    EFI_STATUS s = st->BootServices->InstallMultipleProtocolInterfaces(
        &handle_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_.data(), &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID,
        &instance_.Protocol, nullptr);
    if (EFI_ERROR(s)) return;
    Locate(EFI_HII_DATABASE_PROTOCOL_GUID, reinterpret_cast<VOID **>(&database_));
    Locate(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, reinterpret_cast<VOID **>(&routing_));
    Locate(EFI_FORM_BROWSER2_PROTOCOL_GUID, reinterpret_cast<VOID **>(&browser_));
    Bytes list = PackageList(content_.List, {content_.Forms, content_.Strings});
    database_->NewPackageList(database_, AsList(list), handle_, &hiiHandle_);
  }

  EFI_HANDLE Handle() const { return handle_; }
  EFI_HII_HANDLE HiiHandle() const { return hiiHandle_; }
  const Bytes &Path() const { return path_; }
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing() const { return routing_; }
  EFI_FORM_BROWSER2_PROTOCOL *Browser() const { return browser_; }
  EFI_HII_DATABASE_PROTOCOL *Database() const { return database_; }

  std::vector<std::u16string> extracts;  // requests ExtractConfig received
  std::vector<std::u16string> routes;    // configurations RouteConfig received
  std::vector<CallbackRecord> callbacks;
  EFI_STATUS routeStatus = EFI_SUCCESS;  // what RouteConfig returns instead of writing, when an error
  // Called inside Callback; returns the status and may set the request.
  std::function<EFI_STATUS(const CallbackRecord &, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *)> onCallback;

 private:
  void Locate(const EFI_GUID &guid, VOID **out) { st_->BootServices->LocateProtocol(&guid, nullptr, out); }

  static TestDriver *Of(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
    return reinterpret_cast<const Instance *>(This)->Owner;
  }

  static EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request, CHAR16 **Progress,
                                   CHAR16 **Results) {
    TestDriver *d = Of(This);
    d->extracts.emplace_back(Request, host::StrLen16(Request));
    UINT8 data[16] = {};
    UINTN size = d->content_.VariableSize;
    EFI_STATUS s = d->st_->RuntimeServices->GetVariable(d->content_.Variable, &kVarGuid, nullptr, &size, data);
    if (EFI_ERROR(s)) return s;
    return d->routing_->BlockToConfig(d->routing_, Request, data, size, Results, Progress);
  }

  static EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                 CHAR16 **Progress) {
    TestDriver *d = Of(This);
    d->routes.emplace_back(Configuration, host::StrLen16(Configuration));
    *Progress = const_cast<CHAR16 *>(Configuration);
    if (EFI_ERROR(d->routeStatus)) return d->routeStatus;
    UINT8 data[16] = {};
    UINTN size = d->content_.VariableSize;
    UINT32 attributes = 0;
    EFI_STATUS s = d->st_->RuntimeServices->GetVariable(d->content_.Variable, &kVarGuid, &attributes, &size, data);
    if (EFI_ERROR(s)) return s;
    UINTN blockSize = size;
    s = d->routing_->ConfigToBlock(d->routing_, Configuration, data, &blockSize, Progress);
    if (EFI_ERROR(s)) return s;
    return d->st_->RuntimeServices->SetVariable(d->content_.Variable, &kVarGuid, attributes, size, data);
  }

  static EFI_STATUS EFIAPI Call(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
    TestDriver *d = Of(This);
    CallbackRecord r{Action, QuestionId, Type, Value != nullptr ? Value->u64 : 0};
    if (Type == EFI_IFR_TYPE_NUM_SIZE_8 || Type == EFI_IFR_TYPE_BOOLEAN) r.Value &= 0xFF;
    if (Type == EFI_IFR_TYPE_NUM_SIZE_16 || Type == EFI_IFR_TYPE_ACTION) r.Value &= 0xFFFF;
    d->callbacks.push_back(r);
    if (ActionRequest == nullptr || *ActionRequest != EFI_BROWSER_ACTION_REQUEST_NONE) return EFI_INVALID_PARAMETER;
    return d->onCallback ? d->onCallback(r, Value, ActionRequest) : EFI_UNSUPPORTED;
  }

  TestDriverContent content_;
  EFI_SYSTEM_TABLE *st_ = nullptr;
  Instance instance_{};
  Bytes path_;
  EFI_HANDLE handle_ = nullptr;
  EFI_HII_HANDLE hiiHandle_ = nullptr;
  EFI_HII_DATABASE_PROTOCOL *database_ = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing_ = nullptr;
  EFI_FORM_BROWSER2_PROTOCOL *browser_ = nullptr;
};

}  // namespace hii_test
