// Firmware test application. Run from the UEFI shell after the companion and
// the Setup driver have been loaded; checks what they left in the firmware
// (protocols, variables, the HII database) and prints one
// result line per check on ConOut, each starting with kPrefix, so that the
// QEMU harness can pick the results out of the serial console. The last line
// is "<prefix>END".
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/content/string_packages.h"
#include "firmware/companion/companion_profile.h"
#include "firmware/companion/tpm.h"
#include "firmware/runtime/console_writer.h"
#include "platform/components/support/config_header.h"
#include "uefi/global_variable.h"
#include "uefi/platform/companion_control_protocol.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace {

constexpr CHAR16 kPrefix[] = u"SETUPTEST: ";

// Names of kFormPackages' rows, in its order.
constexpr const CHAR16 *kFormsetNames[] = {u"UefiDrivers", u"Advanced", u"Security", u"Main"};

// The strings-only package list.
constexpr EFI_GUID kStringsListGuid = {0xa0a3fec9, 0xfe9d, 0x4ce7, {0x8d, 0xb4, 0x9c, 0x54, 0xf3, 0xf1, 0x9e, 0x5a}};

// A GUID that names no formset of the driver.
constexpr EFI_GUID kNoFormsetGuid = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};

struct Reporter : ConsoleWriter {
  void Line(const CHAR16 *check, const CHAR16 *result) const {
    Text(kPrefix);
    Text(check);
    Text(u" ");
    Text(result);
    Text(u"\r\n");
  }
};

// The driver's entry point installs FormsetHandleProtocol on a handle of its
// own; an unknown formset GUID gets a null HII handle.
void CheckFormsetHandleProtocol(const Reporter &report, EFI_BOOT_SERVICES *bs) {
  VOID *interface = nullptr;
  EFI_STATUS status = bs->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status) || interface == nullptr) {
    report.Line(u"FormsetHandleProtocol", u"NOT FOUND");
    return;
  }
  report.Line(u"FormsetHandleProtocol", u"FOUND");
  auto *protocol = static_cast<FormsetHandleProtocol *>(interface);
  EFI_HII_HANDLE handle = protocol->GetFormsetHiiHandle(&kNoFormsetGuid);
  report.Line(u"GetFormsetHiiHandle(unknown)", handle == nullptr ? u"NULL" : u"NOT NULL");
}

// The companion driver ran: its control protocol is installed and every
// variable of the built-in machine exists, non-volatile, with the profile's
// attributes and size (an earlier boot or the companion created it).
void CheckCompanion(const Reporter &report, EFI_SYSTEM_TABLE *st) {
  VOID *interface = nullptr;
  EFI_STATUS status = st->BootServices->LocateProtocol(&kCompanionControlProtocolGuid, nullptr, &interface);
  report.Line(u"CompanionControlProtocol", EFI_ERROR(status) || interface == nullptr ? u"NOT FOUND" : u"FOUND");

  UINTN bad = 0;
  for (UINTN i = 0; i < kCompanionVariableCount; ++i) {
    const CompanionVariable &v = kCompanionVariables[i];
    VOID *buffer = nullptr;
    UINTN size = v.Size + 1;
    if (EFI_ERROR(st->BootServices->AllocatePool(EfiBootServicesData, size, &buffer))) {
      report.Line(u"ProfileVariables", u"OUT OF RESOURCES");
      return;
    }
    UINT32 attributes = 0;
    status = st->RuntimeServices->GetVariable(v.Name, &v.Guid, &attributes, &size, buffer);
    st->BootServices->FreePool(buffer);
    if (!EFI_ERROR(status) && attributes == v.Attributes && size == v.Size) continue;
    ++bad;
    report.Text(kPrefix);
    report.Text(u"ProfileVariable ");
    report.Text(v.Name);
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u" attributes=");
    report.Hex(attributes);
    report.Text(u" size=");
    report.Hex(size);
    report.Text(u"\r\n");
  }
  report.Text(kPrefix);
  report.Text(u"ProfileVariables ");
  report.Text(bad == 0 ? u"OK " : u"BAD ");
  report.Hex(kCompanionVariableCount);
  report.Text(u"\r\n");
}

bool BytesEqual(const UINT8 *a, const UINT8 *b, UINTN n) {
  for (UINTN i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Length of the package at offset `at` of a package run, 0 when it does not fit.
UINT32 StringPackageLength(const UINT8 *packages, UINT32 size, UINT32 at) {
  if (size - at < 4) return 0;
  const UINT32 length = (packages[at] | (packages[at + 1] << 8) | (packages[at + 2] << 16)) & 0xFFFFFF;
  return length < 4 || length > size - at ? 0 : length;
}

// A string package as the firmware keeps it. The database pads a package
// whose last string id is below the highest id of its package list: a SKIP2
// block over the missing ids goes in before the END block (3 bytes more, the
// header's length updated). Anything else must be byte for byte ours.
bool SameStringPackage(const UINT8 *got, UINT32 gotLength, const UINT8 *ours, UINT32 oursLength) {
  if (gotLength == oursLength) return BytesEqual(got, ours, oursLength);
  if (gotLength != oursLength + 3 || oursLength < 53) return false;
  return BytesEqual(got + 3, ours + 3, oursLength - 4) && got[oursLength - 1] == EFI_HII_SIBT_SKIP2 &&
         got[oursLength + 2] == EFI_HII_SIBT_END;
}

// The package list as the database exports it, in pool; null when it cannot
// be exported.
EFI_HII_PACKAGE_LIST_HEADER *Export(EFI_BOOT_SERVICES *bs, EFI_HII_DATABASE_PROTOCOL *db, EFI_HII_HANDLE handle) {
  UINTN size = 0;
  if (db->ExportPackageLists(db, handle, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
  VOID *buffer = nullptr;
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, size, &buffer))) return nullptr;
  auto *list = static_cast<EFI_HII_PACKAGE_LIST_HEADER *>(buffer);
  if (EFI_ERROR(db->ExportPackageLists(db, handle, &size, list)) || list->PackageLength > size ||
      list->PackageLength < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    bs->FreePool(buffer);
    return nullptr;
  }
  return list;
}

// Checks an exported list against what the driver registers: the list GUID,
// one forms package equal to Forms (when given), the string packages equal
// to ours and in our order, a device-path package exactly when the list has
// a driver handle, the end package last, nothing else. Returns null or what
// is wrong.
const CHAR16 *CheckList(const EFI_HII_PACKAGE_LIST_HEADER *list, const EFI_GUID &guid, const UINT8 *forms,
                        UINT32 formsSize, bool devicePath) {
  if (!GuidEquals(list->PackageListGuid, guid)) return u"GUID DIFFERS";
  const UINT8 *bytes = reinterpret_cast<const UINT8 *>(list);
  const UINT8 *ourStrings = kStringPackages + 4;
  const UINT32 ourStringsSize = kStringPackagesSize - 4;
  UINT32 stringsSeen = 0;
  UINTN formsSeen = 0;
  UINTN pathsSeen = 0;
  bool ended = false;
  for (UINT32 at = sizeof(EFI_HII_PACKAGE_LIST_HEADER); at < list->PackageLength;) {
    if (ended) return u"PACKAGE AFTER END";
    if (list->PackageLength - at < 4) return u"TRUNCATED";
    UINT32 header = 0;
    for (int i = 3; i >= 0; --i) header = (header << 8) | bytes[at + i];
    const UINT32 length = header & 0xFFFFFF;
    const UINT8 type = static_cast<UINT8>(header >> 24);
    if (length < 4 || length > list->PackageLength - at) return u"BAD PACKAGE LENGTH";
    if (type == EFI_HII_PACKAGE_FORMS) {
      if (forms == nullptr || ++formsSeen > 1) return u"UNEXPECTED FORMS";
      if (length != formsSize - 4 || !BytesEqual(bytes + at, forms + 4, length)) return u"FORMS DIFFER";
    } else if (type == EFI_HII_PACKAGE_STRINGS) {
      const UINT32 ours = StringPackageLength(ourStrings, ourStringsSize, stringsSeen);
      if (ours == 0 || !SameStringPackage(bytes + at, length, ourStrings + stringsSeen, ours)) {
        return u"STRINGS DIFFER";
      }
      stringsSeen += ours;
    } else if (type == EFI_HII_PACKAGE_DEVICE_PATH) {
      if (!devicePath || ++pathsSeen > 1) return u"UNEXPECTED DEVICE PATH";
      // The handle's path: one hardware vendor node naming the formset, then the end node.
      const UINT8 *path = bytes + at + 4;
      constexpr UINT8 kEnd[] = {0x7F, 0xFF, 0x04, 0x00};
      if (length != 4 + 24 || path[0] != 0x01 || path[1] != 0x04 || path[2] != 20 || path[3] != 0 ||
          !BytesEqual(path + 4, reinterpret_cast<const UINT8 *>(&guid), 16) || !BytesEqual(path + 20, kEnd, 4)) {
        return u"DEVICE PATH DIFFERS";
      }
    } else if (type == EFI_HII_PACKAGE_END) {
      ended = true;
    } else {
      return u"UNEXPECTED PACKAGE";
    }
    at += length;
  }
  if (!ended) return u"NO END";
  if (stringsSeen != ourStringsSize) return u"STRINGS MISSING";
  if (forms != nullptr && formsSeen != 1) return u"FORMS MISSING";
  if (devicePath && pathsSeen != 1) return u"DEVICE PATH MISSING";
  return nullptr;
}

// GetLanguages answers the tags of our string packages, in their order,
// separated by ';'. Returns null or what is wrong.
const CHAR16 *CheckLanguages(const Reporter &report, EFI_BOOT_SERVICES *bs, EFI_HII_STRING_PROTOCOL *hs,
                             EFI_HII_HANDLE handle, const CHAR16 *name) {
  CHAR8 expected[256];
  UINTN length = 0;
  for (UINT32 at = 4; at + 52 <= kStringPackagesSize;) {
    const UINT8 *package = kStringPackages + at;
    const UINT32 size = (package[0] | (package[1] << 8) | (package[2] << 16)) & 0xFFFFFF;
    if (length != 0) expected[length++] = ';';
    for (UINTN i = 46; package[i] != 0 && length < sizeof(expected) - 2; ++i) expected[length++] = package[i];
    if (size == 0) break;
    at += size;
  }
  expected[length] = 0;

  CHAR8 got[256] = {};
  UINTN gotSize = sizeof(got) - 1;
  EFI_STATUS status = hs->GetLanguages(hs, handle, got, &gotSize);
  if (EFI_ERROR(status)) return u"GetLanguages FAILED";
  for (UINTN i = 0; i <= length; ++i) {
    if (got[i] != expected[i]) {
      report.Text(kPrefix);
      report.Text(u"LanguagesGot ");
      report.Text(name);
      report.Text(u" ");
      report.Ascii(got);
      report.Text(u"\r\n");
      return u"DIFFER";
    }
  }
  return nullptr;
}

// The driver's five package lists in the firmware's HII database: each
// formset's list under its GUID with our forms and strings, the strings-only
// list, and the fourteen languages on each.
void CheckHiiDatabase(const Reporter &report, EFI_BOOT_SERVICES *bs) {
  VOID *interface = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &interface))) return;
  auto *formsets = static_cast<FormsetHandleProtocol *>(interface);
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  EFI_HII_STRING_PROTOCOL *hs = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&db))) ||
      EFI_ERROR(bs->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&hs)))) {
    report.Line(u"HiiProtocols", u"NOT FOUND");
    return;
  }

  for (UINTN i = 0; i < sizeof(kFormPackages) / sizeof(kFormPackages[0]); ++i) {
    const FormPackage &row = kFormPackages[i];
    report.Text(kPrefix);
    report.Text(u"HiiList:");
    report.Text(kFormsetNames[i]);
    EFI_HII_HANDLE handle = formsets->GetFormsetHiiHandle(row.FormsetGuid);
    EFI_HII_PACKAGE_LIST_HEADER *list = handle == nullptr ? nullptr : Export(bs, db, handle);
    const CHAR16 *problem = handle == nullptr ? u"NO HANDLE"
                            : list == nullptr ? u"NOT EXPORTED"
                                              : CheckList(list, *row.FormsetGuid, row.Array, row.Size, true);
    if (list != nullptr) bs->FreePool(list);
    report.Text(u" ");
    report.Text(problem == nullptr ? u"OK" : problem);
    report.Text(u"\r\n");
    if (handle == nullptr) continue;
    problem = CheckLanguages(report, bs, hs, handle, kFormsetNames[i]);
    report.Text(kPrefix);
    report.Text(u"Languages:");
    report.Text(kFormsetNames[i]);
    report.Text(u" ");
    report.Text(problem == nullptr ? u"OK" : problem);
    report.Text(u"\r\n");
  }

  // The strings-only list: exactly one list under its GUID.
  UINTN size = 0;
  EFI_HII_HANDLE *handles = nullptr;
  if (db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL ||
      EFI_ERROR(bs->AllocatePool(EfiBootServicesData, size, reinterpret_cast<VOID **>(&handles))) ||
      EFI_ERROR(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles))) {
    report.Line(u"HiiList:Strings", u"NOT LISTED");
    if (handles != nullptr) bs->FreePool(handles);
    return;
  }
  UINTN found = 0;
  const CHAR16 *problem = u"NOT FOUND";
  for (UINTN i = 0; i < size / sizeof(EFI_HII_HANDLE); ++i) {
    EFI_HII_PACKAGE_LIST_HEADER *list = Export(bs, db, handles[i]);
    if (list == nullptr) continue;
    if (GuidEquals(list->PackageListGuid, kStringsListGuid)) {
      ++found;
      problem = CheckList(list, kStringsListGuid, nullptr, 0, false);
      if (problem == nullptr) problem = CheckLanguages(report, bs, hs, handles[i], u"Strings");
    }
    bs->FreePool(list);
  }
  bs->FreePool(handles);
  if (found > 1) problem = u"MORE THAN ONE";
  report.Line(u"HiiList:Strings", problem == nullptr ? u"OK" : problem);
}

bool NamesEqual(const CHAR16 *a, const CHAR16 *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == 0) return true;
  }
  return false;
}

// The varstore of that name, null when the forms declare none.
const SetupVarstore *FindVarstore(const CHAR16 *name) {
  for (const SetupVarstore &v : kSetupVarstores) {
    if (NamesEqual(v.Name, name)) return &v;
  }
  return nullptr;
}

// The platform's own variables (platform/components/support/platform_state.h).
constexpr EFI_GUID kPlatformStateGuid = {0x3c5e9a47, 0x1d2b, 0x4f80, {0x9e, 0x6a, 0x52, 0x0c, 0xd3, 0x7b, 0x41, 0xe9}};
constexpr const CHAR16 *kGlobalNames[] = {u"PlatformLang", u"PlatformLangCodes", u"Lang",      u"LangCodes",
                                          u"SecureBoot",   u"SetupMode",         u"PK",        u"KEK",
                                          u"AuditMode",    u"DeployedMode",      u"VendorKeys"};
// The image signature databases.
constexpr EFI_GUID kImageSecurityDatabaseGuid = {
    0xd719b2cb, 0x3d3a, 0x4596, {0xa3, 0xbc, 0xda, 0xd0, 0x0e, 0x67, 0x65, 0x6f}};
constexpr const CHAR16 *kImageSecurityNames[] = {u"db", u"dbx"};
constexpr const CHAR16 *kPlatformStateNames[] = {u"SecureBootState", u"SetupLanguageChosen"};

// The vendor GUID of a variable to print: the global one for the language
// variables, the platform's for its own, else its varstore's or the setup GUID.
const EFI_GUID &VariableGuid(const CHAR16 *name) {
  for (const CHAR16 *n : kGlobalNames) {
    if (NamesEqual(n, name)) return EFI_GLOBAL_VARIABLE;
  }
  for (const CHAR16 *n : kPlatformStateNames) {
    if (NamesEqual(n, name)) return kPlatformStateGuid;
  }
  for (const CHAR16 *n : kImageSecurityNames) {
    if (NamesEqual(n, name)) return kImageSecurityDatabaseGuid;
  }
  const SetupVarstore *v = FindVarstore(name);
  return v != nullptr ? *v->Guid : SetupVariableGuid;
}

// Prints "Var:<name> attributes=<hex> data=<hex bytes>" for one setup
// variable, or "Var:<name> status=<hex>" when it cannot be read.
void PrintVariable(const Reporter &report, EFI_SYSTEM_TABLE *st, const CHAR16 *name) {
  static UINT8 data[4096];  // a key database holds certificates
  UINTN size = sizeof(data);
  UINT32 attributes = 0;
  EFI_STATUS status = st->RuntimeServices->GetVariable(name, &VariableGuid(name), &attributes, &size, data);
  report.Text(kPrefix);
  report.Text(u"Var:");
  report.Text(name);
  if (EFI_ERROR(status)) {
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u"\r\n");
    return;
  }
  report.Text(u" attributes=");
  report.Hex(attributes);
  report.Text(u" data=");
  for (UINTN i = 0; i < size; ++i) {
    const CHAR16 digits[] = {u"0123456789abcdef"[data[i] >> 4], u"0123456789abcdef"[data[i] & 0xF], u' ', 0};
    report.Text(digits);
  }
  report.Text(u"\r\n");
}

// A config string built in place; Overflow when it did not fit.
struct ConfigText {
  CHAR16 Text[1024];
  UINTN Length;
  bool Overflow;

  void Char(CHAR16 c) {
    if (Length + 1 >= sizeof(Text) / sizeof(Text[0])) {
      Overflow = true;
      return;
    }
    Text[Length++] = c;
    Text[Length] = 0;
  }
  void Str(const CHAR16 *text) {
    while (*text != 0) Char(*text++);
  }
  void Hex(UINT64 value, int digits) {
    for (int i = digits - 1; i >= 0; --i) Char(u"0123456789abcdef"[(value >> (4 * i)) & 0xF]);
  }
};

// The device path of the handle the formset's package list was registered
// with, up to and with its end node; false when there is none.
bool FormsetDevicePath(EFI_BOOT_SERVICES *bs, const CHAR16 *formset, const UINT8 **path, UINTN *size) {
  VOID *interface = nullptr;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &interface)) ||
      EFI_ERROR(bs->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&db)))) {
    return false;
  }
  for (UINTN i = 0; i < sizeof(kFormPackages) / sizeof(kFormPackages[0]); ++i) {
    if (!NamesEqual(kFormsetNames[i], formset)) continue;
    EFI_HII_HANDLE hii =
        static_cast<FormsetHandleProtocol *>(interface)->GetFormsetHiiHandle(kFormPackages[i].FormsetGuid);
    EFI_HANDLE driver = nullptr;
    VOID *node = nullptr;
    if (hii == nullptr || EFI_ERROR(db->GetPackageListHandle(db, hii, &driver)) ||
        EFI_ERROR(bs->HandleProtocol(driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, &node))) {
      return false;
    }
    const UINT8 *bytes = static_cast<const UINT8 *>(node);
    UINTN at = 0;
    for (UINTN nodes = 0; nodes < 16; ++nodes) {
      const UINTN length = bytes[at + 2] | (bytes[at + 3] << 8);
      if (length < 4) return false;
      at += length;
      if (bytes[at - length] == 0x7F && bytes[at - length + 1] == 0xFF) {
        *path = bytes;
        *size = at;
        return true;
      }
    }
    return false;
  }
  return false;
}

// "GUID=..&NAME=..&PATH=.." of a varstore of the formset, in lower-case hex.
bool ConfigHeader(EFI_BOOT_SERVICES *bs, const CHAR16 *formset, const SetupVarstore &varstore, ConfigText *out) {
  const UINT8 *path = nullptr;
  UINTN pathSize = 0;
  if (!FormsetDevicePath(bs, formset, &path, &pathSize)) return false;
  UINTN nameLength = 0;
  while (varstore.Name[nameLength] != 0) ++nameLength;
  const UINTN capacity = sizeof(out->Text) / sizeof(out->Text[0]);
  if (out->Overflow || out->Length + platform::ConfigHeaderLength(nameLength, pathSize) >= capacity) {
    out->Overflow = true;
    return false;
  }
  CHAR16 *end =
      platform::WriteConfigHeader(out->Text + out->Length, *varstore.Guid, varstore.Name, nameLength, path, pathSize);
  out->Length = static_cast<UINTN>(end - out->Text);
  out->Text[out->Length] = 0;
  return true;
}

UINT64 ParseHex(const CHAR16 *text) {
  UINT64 value = 0;
  for (; *text != 0; ++text) {
    const CHAR16 c = *text;
    const UINT64 digit = c >= u'0' && c <= u'9'   ? c - u'0'
                         : c >= u'a' && c <= u'f' ? c - u'a' + 10
                         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : 16;
    if (digit == 16) break;
    value = value * 16 + digit;
  }
  return value;
}

// Runs one command word; its fields are separated by ':' (all numbers hex):
//   extract:<formset>:<varstore>:<width>   routing ExtractConfig of OFFSET=0
//   extractheader:<formset>:<varstore>   routing ExtractConfig of the header
//                                     alone, GUID and NAME in upper case
//   route:<formset>:<varstore>:<offset>:<byte>   routing RouteConfig of one byte
//   put:<varstore>:<offset>:<byte>   sets one byte of the variable directly,
//                                     under its attributes
//   tpm:state   the TPM as the firmware reports it, its reset count and
//               its TPMA_STARTUP_CLEAR attributes
//   lang:<tag>   sets PlatformLang (non-volatile, boot and runtime access)
//   puttext:<varstore>:<offset>:<text>   writes text as UCS-2 with its NUL
//                                     into the variable at offset, under its
//                                     attributes
// and prints "<Command>:<varstore or tag> status=<hex> ...".
void RunCommand(const Reporter &report, EFI_SYSTEM_TABLE *st, CHAR16 *word) {
  CHAR16 *fields[5] = {};
  UINTN count = 0;
  fields[count++] = word;
  for (CHAR16 *c = word; *c != 0; ++c) {
    if (*c == u':' && count < 5) {
      *c = 0;
      fields[count++] = c + 1;
    }
  }
  if (NamesEqual(fields[0], u"tpm") && count == 2) {
    // tpm:state prints "Tpm:state present=<0|1> resetCount=<n> startupClear=<hex>".
    VOID *interface = nullptr;
    EFI_TCG2_PROTOCOL *tcg2 = nullptr;
    EFI_TCG2_BOOT_SERVICE_CAPABILITY capability{};
    capability.Size = sizeof capability;
    if (!EFI_ERROR(st->BootServices->LocateProtocol(&EFI_TCG2_PROTOCOL_GUID, nullptr, &interface))) {
      tcg2 = static_cast<EFI_TCG2_PROTOCOL *>(interface);
      if (EFI_ERROR(tcg2->GetCapability(tcg2, &capability))) capability.TPMPresentFlag = 0;
    }
    UINT32 resets = 0;
    const bool counted = capability.TPMPresentFlag && ReadTpmResetCount(tcg2, &resets);
    report.Text(kPrefix);
    report.Text(u"Tpm:state present=");
    report.Decimal(capability.TPMPresentFlag ? 1 : 0);
    report.Text(u" resetCount=");
    if (counted) {
      report.Decimal(resets);
    } else {
      report.Text(u"none");
    }
    UINT32 startup = 0;
    report.Text(u" startupClear=");
    if (capability.TPMPresentFlag && ReadTpmStartupAttributes(tcg2, &startup)) {
      report.Hex(startup);
    } else {
      report.Text(u"none");
    }
    report.Text(u"\r\n");
    return;
  }
  if (NamesEqual(fields[0], u"lang") && count == 2) {
    CHAR8 tag[16] = {};
    UINTN length = 0;
    for (const CHAR16 *c = fields[1]; *c != 0 && length + 1 < sizeof(tag); ++c) tag[length++] = static_cast<CHAR8>(*c);
    EFI_STATUS status = st->RuntimeServices->SetVariable(
        u"PlatformLang", &EFI_GLOBAL_VARIABLE,
        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, length + 1, tag);
    report.Text(kPrefix);
    report.Text(u"Lang:");
    report.Text(fields[1]);
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u"\r\n");
    return;
  }
  const bool header = NamesEqual(fields[0], u"extractheader") && count == 3;
  const bool extract = (NamesEqual(fields[0], u"extract") && count == 4) || header;
  const bool route = NamesEqual(fields[0], u"route") && count == 5;
  const bool putText = NamesEqual(fields[0], u"puttext") && count == 4;
  const bool put = NamesEqual(fields[0], u"put") && count == 4;
  const bool direct = put || putText;
  const SetupVarstore *varstore = FindVarstore(fields[direct ? 1 : 2] != nullptr ? fields[direct ? 1 : 2] : u"");
  report.Text(kPrefix);
  report.Text(extract ? u"Extract:" : route ? u"Route:" : putText ? u"PutText:" : u"Put:");
  report.Text(count > 2 ? fields[direct ? 1 : 2] : u"");
  if ((!extract && !route && !direct) || varstore == nullptr) {
    report.Text(u" BAD COMMAND\r\n");
    return;
  }

  EFI_STATUS status = EFI_SUCCESS;
  if (putText) {
    UINT8 data[512];
    UINTN size = sizeof(data);
    UINT32 attributes = 0;
    const UINTN offset = ParseHex(fields[2]);
    status = st->RuntimeServices->GetVariable(varstore->Name, varstore->Guid, &attributes, &size, data);
    UINTN at = offset;
    for (const CHAR16 *c = fields[3];; ++c) {
      if (EFI_ERROR(status) || at + 2 > size) {
        if (!EFI_ERROR(status)) status = EFI_INVALID_PARAMETER;
        break;
      }
      data[at] = static_cast<UINT8>(*c);
      data[at + 1] = static_cast<UINT8>(*c >> 8);
      at += 2;
      if (*c == 0) break;
    }
    if (!EFI_ERROR(status)) {
      status = st->RuntimeServices->SetVariable(varstore->Name, varstore->Guid, attributes, size, data);
    }
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u"\r\n");
    return;
  }
  if (put) {
    UINT8 data[512];
    UINTN size = sizeof(data);
    UINT32 attributes = 0;
    const UINTN offset = ParseHex(fields[2]);
    status = st->RuntimeServices->GetVariable(varstore->Name, varstore->Guid, &attributes, &size, data);
    if (!EFI_ERROR(status) && offset >= size) status = EFI_INVALID_PARAMETER;
    if (!EFI_ERROR(status)) {
      data[offset] = static_cast<UINT8>(ParseHex(fields[3]));
      status = st->RuntimeServices->SetVariable(varstore->Name, varstore->Guid, attributes, size, data);
    }
    report.Text(u" status=");
    report.Hex(status);
    report.Text(u"\r\n");
    return;
  }

  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = nullptr;
  static ConfigText text;
  text = {};
  if (EFI_ERROR(st->BootServices->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr,
                                                 reinterpret_cast<VOID **>(&routing))) ||
      !ConfigHeader(st->BootServices, fields[1], *varstore, &text)) {
    report.Text(u" NO ROUTING OR PATH\r\n");
    return;
  }
  if (header) {
    // The routing protocol passes a request whose GUID or NAME is in upper
    // case on to the driver as it is.
    for (UINTN i = 0; i < text.Length && !(text.Text[i] == u'&' && text.Text[i + 1] == u'P'); ++i) {
      if (text.Text[i] >= u'a' && text.Text[i] <= u'f') text.Text[i] = static_cast<CHAR16>(text.Text[i] - u'a' + u'A');
    }
  } else {
    text.Str(u"&OFFSET=");
    text.Hex(extract ? 0 : ParseHex(fields[3]), 4);
    text.Str(u"&WIDTH=");
    text.Hex(extract ? ParseHex(fields[3]) : 1, 4);
  }
  if (route) {
    text.Str(u"&VALUE=");
    text.Hex(ParseHex(fields[4]), 2);
  }
  CHAR16 *progress = nullptr;
  CHAR16 *results = nullptr;
  status = extract ? routing->ExtractConfig(routing, text.Text, &progress, &results)
                   : routing->RouteConfig(routing, text.Text, &progress);
  report.Text(u" status=");
  report.Hex(status);
  report.Text(u" progress=");
  report.Hex(progress >= text.Text && progress <= text.Text + text.Length ? progress - text.Text : ~0ull);
  if (results != nullptr) {
    report.Text(u" results=");
    report.Text(results);
    st->BootServices->FreePool(results);
  }
  report.Text(u"\r\n");
}

// The shell passes the command line as the load options: the image name,
// then, separated by spaces, the names of setup variables to print and the
// commands of RunCommand, done in their order.
void PrintRequestedVariables(const Reporter &report, EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  VOID *interface = nullptr;
  if (EFI_ERROR(st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) return;
  auto *loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  const CHAR16 *options = static_cast<const CHAR16 *>(loaded->LoadOptions);
  if (options == nullptr) return;
  const UINTN length = loaded->LoadOptionsSize / sizeof(CHAR16);
  CHAR16 name[128];
  UINTN word = 0;
  UINTN n = 0;
  bool command = false;
  for (UINTN i = 0; i <= length; ++i) {
    const CHAR16 c = i < length ? options[i] : 0;
    if (c == u' ' || c == 0) {
      if (n > 0 && word++ > 0) {
        name[n] = 0;
        if (command) {
          RunCommand(report, st, name);
        } else {
          PrintVariable(report, st, name);
        }
      }
      command = false;
      n = 0;
      if (c == 0) break;
    } else if (n < 127) {
      if (c == u':') command = true;
      name[n++] = c;
    }
  }
}

}  // namespace

extern "C" EFI_STATUS EFIAPI TestAppEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Reporter report{SystemTable->ConOut};
  CheckCompanion(report, SystemTable);
  CheckFormsetHandleProtocol(report, SystemTable->BootServices);
  CheckHiiDatabase(report, SystemTable->BootServices);
  PrintRequestedVariables(report, ImageHandle, SystemTable);
  report.Line(u"END", u"");
  return EFI_SUCCESS;
}
