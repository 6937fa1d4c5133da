// Defaults probe: shows which default a form browser gives questions whose
// form marks none. It installs a handle of its own (vendor device path,
// config access) and a formset whose varstore "Defaults" (10 bytes) holds
// values that no default of the form matches, opens the formset with
// SendForm and, once the browser returns, prints the bytes that the
// browser saved ("DEFAULTSPROBE: <name> <answer>" on ConOut, then
// "DEFAULTSPROBE: END"). The firmware test presses F9, Y, F10, Y and Esc in
// the firmware's browser; the host test does the same in the host browser,
// and both are held to the same expected answers.
//
// Byte  question (form 1 unless said)                   form default  start
//  0    one-of, options 7 8 9                           none          9
//  1    numeric 3..50                                   none          20
//  2    checkbox                                        none          1
//  3    numeric 3..50 under disable-if true             none          20
//  4    one-of 7 8 9 under suppress-if true             none          9
//  5    checkbox under gray-out-if true                 none          1
//  6    numeric 3..50 on form 2 (a reference away)      none          20
//  7    numeric 3..50                                   5             20
//  8    one-of 7 8 9 under disable-if true              none          9
//  9    numeric 3..50 under disable-if true             5             20
#include "firmware/runtime/package_bytes.h"
#include "firmware/runtime/probe_handle.h"
#include "firmware/runtime/probe_line.h"
#include "uefi/hii/ifr.h"
#include "uefi/hii/package.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace defaults_probe {

constexpr EFI_GUID kProbeGuid = {0x5e0c4d7a, 0x31b2, 0x4c8e, {0x9f, 0x16, 0x2a, 0x77, 0xd0, 0x43, 0xb8, 0x1c}};
constexpr char kName[] = "Defaults";
constexpr UINTN kStoreSize = 10;
constexpr UINT8 kStart[kStoreSize] = {9, 20, 1, 20, 9, 1, 20, 20, 9, 20};

struct Probe {
  EFI_SYSTEM_TABLE *St;
  EFI_HII_DATABASE_PROTOCOL *Db;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Rt;
  EFI_FORM_BROWSER2_PROTOCOL *Browser;
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;
  ProbeDevicePath Path;
  EFI_HANDLE Handle;
  EFI_HII_HANDLE Hii;
  UINT8 Store[kStoreSize];
  UINTN Routes;  // RouteConfig calls seen
  UINT8 Bytes[1200];
  ProbeLine Out;
};

Probe *gProbe;  // the one probe of this run, for the config-access functions

// ------------------------------------------------------------------ config access

EFI_STATUS EFIAPI ProbeExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request, CHAR16 **Progress,
                               CHAR16 **Results) {
  Probe &p = *gProbe;
  if (Request == nullptr || Progress == nullptr || Results == nullptr) return EFI_INVALID_PARAMETER;
  return p.Rt->BlockToConfig(p.Rt, Request, p.Store, sizeof(p.Store), Results, Progress);
}
EFI_STATUS EFIAPI ProbeRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration, CHAR16 **Progress) {
  Probe &p = *gProbe;
  ++p.Routes;
  UINTN size = sizeof(p.Store);
  return p.Rt->ConfigToBlock(p.Rt, Configuration, p.Store, &size, Progress);
}
EFI_STATUS EFIAPI ProbeCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                                EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

// ------------------------------------------------------------------ package bytes

struct Writer : PackageBytes {
  void Op(UINT8 op, UINT8 length, bool scope) {
    U8(op);
    U8(static_cast<UINT8>(length | (scope ? 0x80 : 0)));
  }
  void End() { Op(EFI_IFR_END_OP, 2, false); }
  void Header(EFI_STRING_ID prompt, EFI_QUESTION_ID id, UINT16 varstore, UINT16 offset) {
    U16(prompt);
    U16(0);
    U16(id);
    U16(varstore);
    U16(offset);
    U8(0);
  }

  // Questions of varstore 1; every one opens a scope that End closes.
  void OneOf(EFI_STRING_ID prompt, EFI_QUESTION_ID id, UINT16 offset) {
    Op(EFI_IFR_ONE_OF_OP, 17, true);
    Header(prompt, id, 1, offset);
    U8(EFI_IFR_NUMERIC_SIZE_1);
    U8(7);
    U8(9);
    U8(1);
    for (UINT8 value = 7; value <= 9; ++value) {
      Op(EFI_IFR_ONE_OF_OPTION_OP, 7, false);
      U16(static_cast<UINT16>(value - 7 + 10));  // strings 10, 11, 12
      U8(0);
      U8(EFI_IFR_TYPE_NUM_SIZE_8);
      U8(value);
    }
    End();
  }
  void Numeric(EFI_STRING_ID prompt, EFI_QUESTION_ID id, UINT16 offset, bool withDefault = false, UINT8 def = 0) {
    Op(EFI_IFR_NUMERIC_OP, 17, true);
    Header(prompt, id, 1, offset);
    U8(EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC);
    U8(3);
    U8(50);
    U8(1);
    if (withDefault) {
      Op(EFI_IFR_DEFAULT_OP, 6, false);
      U16(EFI_HII_DEFAULT_CLASS_STANDARD);
      U8(EFI_IFR_TYPE_NUM_SIZE_8);
      U8(def);
    }
    End();
  }
  void Checkbox(EFI_STRING_ID prompt, EFI_QUESTION_ID id, UINT16 offset) {
    Op(EFI_IFR_CHECKBOX_OP, 14, true);
    Header(prompt, id, 1, offset);
    U8(0);
    End();
  }
  // disable-if / suppress-if / gray-out-if true around what follows up to End.
  void IfTrue(UINT8 op) {
    Op(op, 2, true);
    Op(EFI_IFR_TRUE_OP, 2, false);
  }
};

void StringPackage(Writer &w) {
  static const CHAR16 *const kStrings[] = {
      // clang-format off
      u"Defaults Probe",    u"One Of",       u"Numeric",       u"Checkbox",         u"Disabled Numeric",
      u"Suppressed One Of", u"Grayed Check", u"Second Form",   u"Second Numeric",   u"Seven",
      u"Eight",             u"Nine",         u"Numeric Def 5",
      // clang-format on
  };
  UINTN at = w.n;
  w.U32(0);
  w.U32(52);
  w.U32(52);
  for (int i = 0; i < 32; ++i) w.U8(0);
  w.U16(0);
  for (char c : "en-US") w.U8(static_cast<UINT8>(c));
  for (const CHAR16 *s : kStrings) {
    w.U8(EFI_HII_SIBT_STRING_UCS2);
    for (; *s != 0; ++s) w.U16(*s);
    w.U16(0);
  }
  w.U8(EFI_HII_SIBT_END);
  w.PatchLength(at, EFI_HII_PACKAGE_STRINGS);
}

void BuildList(Probe &p) {
  Writer w{{p.Bytes, 0}};
  w.Guid(kProbeGuid);
  w.U32(0);
  StringPackage(w);
  UINTN forms = w.n;
  w.U32(0);
  w.Op(EFI_IFR_FORM_SET_OP, 23, true);
  w.Guid(kProbeGuid);
  w.U16(1);  // title
  w.U16(0);
  w.U8(0);
  for (UINT16 id = 0; id <= 1; ++id) {
    w.Op(EFI_IFR_DEFAULTSTORE_OP, 6, false);
    w.U16(0);
    w.U16(id);
  }
  w.Op(EFI_IFR_VARSTORE_OP, static_cast<UINT8>(22 + sizeof(kName)), false);
  w.Guid(kProbeGuid);
  w.U16(1);
  w.U16(kStoreSize);
  for (char c : kName) w.U8(static_cast<UINT8>(c));  // with its NUL

  w.Op(EFI_IFR_FORM_OP, 6, true);
  w.U16(1);
  w.U16(1);
  w.OneOf(2, 0x10, 0);
  w.Numeric(3, 0x11, 1);
  w.Checkbox(4, 0x12, 2);
  w.IfTrue(EFI_IFR_DISABLE_IF_OP);
  w.Numeric(5, 0x13, 3);
  w.OneOf(5, 0x19, 8);
  w.Numeric(5, 0x1A, 9, true, 5);
  w.End();
  w.IfTrue(EFI_IFR_SUPPRESS_IF_OP);
  w.OneOf(6, 0x14, 4);
  w.End();
  w.IfTrue(EFI_IFR_GRAY_OUT_IF_OP);
  w.Checkbox(7, 0x15, 5);
  w.End();
  w.Numeric(13, 0x17, 7, true, 5);
  w.Op(EFI_IFR_REF_OP, 15, false);
  w.Header(8, 0x18, 0, 0xFFFF);
  w.U16(2);
  w.End();  // form 1

  w.Op(EFI_IFR_FORM_OP, 6, true);
  w.U16(2);
  w.U16(8);
  w.Numeric(9, 0x16, 6);
  w.End();  // form 2
  w.End();  // formset
  w.PatchLength(forms, EFI_HII_PACKAGE_FORMS);
  w.U32(static_cast<UINT32>(EFI_HII_PACKAGE_END) << 24 | 4);
  UINT32 total = static_cast<UINT32>(w.n);
  for (int i = 0; i < 4; ++i) p.Bytes[16 + i] = static_cast<UINT8>(total >> (8 * i));
}

void Run(Probe &p) {
  EFI_BOOT_SERVICES *bs = p.St->BootServices;
  bs->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Db));
  bs->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Rt));
  bs->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Browser));
  if (p.Db == nullptr || p.Rt == nullptr || p.Browser == nullptr) {
    p.Out.Begin("protocols");
    p.Out.Ascii("missing");
    p.Out.End();
    return;
  }
  p.Access = {&ProbeExtract, &ProbeRoute, &ProbeCallback};
  for (UINTN i = 0; i < kStoreSize; ++i) p.Store[i] = kStart[i];
  EFI_STATUS s = InstallProbeHandle(bs, kProbeGuid, &p.Path, &p.Access, &p.Handle);
  if (!EFI_ERROR(s)) {
    BuildList(p);
    s = p.Db->NewPackageList(p.Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(p.Bytes), p.Handle, &p.Hii);
  }
  p.Out.Begin("install");
  p.Out.Ascii(EFI_ERROR(s) ? "failed" : "ok");
  p.Out.End();
  if (EFI_ERROR(s)) return;

  EFI_GUID formset = kProbeGuid;
  s = p.Browser->SendForm(p.Browser, &p.Hii, 1, &formset, 0, nullptr, nullptr);
  p.Out.Begin("send_form");
  p.Out.Ascii(EFI_ERROR(s) ? "failed" : "ok");
  p.Out.End();
  p.Out.Begin("saved");
  p.Out.Ascii(p.Routes == 0 ? "nothing" : "");
  if (p.Routes != 0) p.Out.Bytes(p.Store, sizeof(p.Store));
  p.Out.End();

  p.Db->RemovePackageList(p.Db, p.Hii);
  UninstallProbeHandle(bs, p.Handle, &p.Path, &p.Access);
}

}  // namespace defaults_probe

extern "C" EFI_STATUS EFIAPI DefaultsProbeEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  return RunProbe(SystemTable, "DEFAULTSPROBE", defaults_probe::gProbe, &defaults_probe::Run);
}
