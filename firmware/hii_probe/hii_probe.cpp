// HII probe: asks the firmware's HII database, string and config-routing
// protocols the questions on which implementations may differ, and prints
// one line per answer ("HIIPROBE: <name> <answer>") on ConOut, then
// "HIIPROBE: END". The same code runs on real firmware (HiiProbe.efi from the
// UEFI shell) and on the host emulation (a host test includes this file), and
// both answer lists are compared with one expected list.
//
// It installs a handle of its own (vendor device path, config access) and a
// package list: a formset whose varstore "Probe" (8 bytes) has questions at
// offsets 5, 0 (two bytes) and 3, in that IFR order, and strings in en-US
// (1 A, 2 B, 3 C) and de-DE (1 Eins, 2 skipped, 3 Drei).
// Config texts are printed with the header replaced by "H" and OFFSET=,
// WIDTH=, VALUE= shortened to O, W, V, to keep lines short.
#include "firmware/runtime/package_bytes.h"
#include "firmware/runtime/probe_handle.h"
#include "firmware/runtime/probe_line.h"
#include "platform/components/support/config_header.h"
#include "uefi/hii/ifr.h"
#include "uefi/hii/package.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace hii_probe {

// One GUID serves as package list, formset, varstore and vendor device path GUID, so the same
// digits appear in both GUID= and PATH=.
constexpr EFI_GUID kProbeGuid = {0x9a3c1e55, 0x0b7d, 0x4f21, {0xa6, 0x3e, 0x5d, 0x1c, 0x8b, 0x2f, 0x90, 0x4a}};

constexpr char kName[] = "Probe";

struct Probe {
  EFI_SYSTEM_TABLE *St;
  EFI_HII_DATABASE_PROTOCOL *Db;
  EFI_HII_STRING_PROTOCOL *Str;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Rt;
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;
  ProbeDevicePath Path;
  EFI_HANDLE Handle;
  EFI_HII_HANDLE Hii;
  CHAR16 Header[200];  // lower-case header of the "Probe" varstore
  UINTN HeaderLength;
  CHAR16 LastRequest[400];  // what ExtractConfig of the probe's access last received
  UINT8 Store[8];
  UINT8 Bytes[600];  // scratch for package lists
  ProbeLine Out;
};

// Set before Run and cleared after it, as the access functions ignore their This argument and find
// the probe here.
Probe *gProbe;  // the one probe of this run, for the config-access functions

// ------------------------------------------------------------------ text

UINTN Len(const CHAR16 *s) {
  UINTN n = 0;
  while (s != nullptr && s[n] != 0) ++n;
  return n;
}
bool StartsWith(const CHAR16 *s, const CHAR16 *w) {
  for (; *w != 0; ++s, ++w) {
    if (*s != *w) return false;
  }
  return true;
}
// A config text, short form: any header (up to the next '&' after PATH=)
// becomes "H", keywords become O, W, V.
void PutConfig(Probe &p, const CHAR16 *s) {
  if (s == nullptr) return p.Out.Ascii("null");
  while (*s != 0) {
    if (StartsWith(s, u"GUID=")) {
      p.Out.Ascii("H");
      while (*s != 0 && !StartsWith(s, u"&PATH=")) ++s;
      if (*s != 0) s += 6;
      while (*s != 0 && *s != u'&') ++s;
      continue;
    }
    if (StartsWith(s, u"OFFSET=")) {
      p.Out.Ascii("O");
      s += 7;
      continue;
    }
    if (StartsWith(s, u"WIDTH=")) {
      p.Out.Ascii("W");
      s += 6;
      continue;
    }
    if (StartsWith(s, u"VALUE=")) {
      p.Out.Ascii("V");
      s += 6;
      continue;
    }
    CHAR16 c[2] = {*s++, 0};
    p.Out.Put(c);
  }
}
void Copy(CHAR16 *dst, UINTN max, const CHAR16 *a, const CHAR16 *b = u"", const CHAR16 *c = u"") {
  UINTN n = 0;
  const CHAR16 *parts[] = {a, b, c};
  for (const CHAR16 *s : parts) {
    for (; *s != 0 && n + 1 < max; ++s) dst[n++] = *s;
  }
  dst[n] = 0;
}
void CopyBytes(void *dst, const void *src, UINTN n) {
  for (UINTN i = 0; i < n; ++i) static_cast<UINT8 *>(dst)[i] = static_cast<const UINT8 *>(src)[i];
}

// ------------------------------------------------------------------ config access

EFI_STATUS EFIAPI ProbeExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request, CHAR16 **Progress,
                               CHAR16 **Results) {
  Probe &p = *gProbe;
  // Recorded before the arguments are checked, so the output shows what arrived even when the
  // request is refused.
  Copy(p.LastRequest, 400, Request != nullptr ? Request : u"(null)");
  if (Request == nullptr || Progress == nullptr || Results == nullptr) return EFI_INVALID_PARAMETER;
  return p.Rt->BlockToConfig(p.Rt, Request, p.Store, sizeof(p.Store), Results, Progress);
}
// Keeps the received text in LastRequest and decodes it into Store, where route_config later shows
// the effect.
EFI_STATUS EFIAPI ProbeRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration, CHAR16 **Progress) {
  Probe &p = *gProbe;
  Copy(p.LastRequest, 400, Configuration != nullptr ? Configuration : u"(null)");
  UINTN size = sizeof(p.Store);
  return p.Rt->ConfigToBlock(p.Rt, Configuration, p.Store, &size, Progress);
}
EFI_STATUS EFIAPI ProbeCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                                EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

// ------------------------------------------------------------------ package bytes

struct Writer : PackageBytes {
  void Ucs2(const CHAR16 *s) {
    for (; *s != 0; ++s) U16(*s);
    U16(0);
  }
  void Question(EFI_STRING_ID prompt, EFI_QUESTION_ID id, UINT16 offset) {
    U16(prompt);
    U16(0);
    U16(id);
    U16(1);  // varstore id
    U16(offset);
    U8(0);
  }
};

void StringPackage(Writer &w, const char *lang, const CHAR16 *s1, const CHAR16 *s2, const CHAR16 *s3) {
  UINTN at = w.n;
  UINTN langLen = 0;
  while (lang[langLen] != 0) ++langLen;
  // The fixed part takes 46 bytes: three 4-byte fields, a 32-byte window and a 2-byte name id.
  // With "en-US" and its terminator that makes 52, used both as header size and as offset of the
  // first string.
  UINT32 hdr = static_cast<UINT32>(46 + langLen + 1);
  w.U32(0);
  w.U32(hdr);
  w.U32(hdr);
  for (int i = 0; i < 32; ++i) w.U8(0);
  w.U16(0);
  for (UINTN i = 0; i <= langLen; ++i) w.U8(static_cast<UINT8>(lang[i]));
  const CHAR16 *strings[] = {s1, s2, s3};
  for (const CHAR16 *s : strings) {
    if (s == nullptr) {
      // Skips one id without giving it text, so the string after it keeps its number: "Drei" stays
      // id 3.
      w.U8(EFI_HII_SIBT_SKIP1);
      w.U8(1);
    } else {
      w.U8(EFI_HII_SIBT_STRING_UCS2);
      w.Ucs2(s);
    }
  }
  w.U8(EFI_HII_SIBT_END);
  w.PatchLength(at, EFI_HII_PACKAGE_STRINGS);
}

UINTN BuildList(Probe &p) {
  Writer w{{p.Bytes, 0}};
  w.Guid(kProbeGuid);
  w.U32(0);
  // Forms package.
  UINTN forms = w.n;
  w.U32(0);
  w.U8(EFI_IFR_FORM_SET_OP);
  w.U8(0x80 | 23);
  w.Guid(kProbeGuid);
  w.U16(1);
  w.U16(0);
  w.U8(0);
  w.U8(EFI_IFR_VARSTORE_OP);
  w.U8(22 + 6);
  w.Guid(kProbeGuid);
  w.U16(1);
  w.U16(8);
  for (char c : kName) w.U8(static_cast<UINT8>(c));  // with its NUL
  w.U8(EFI_IFR_FORM_OP);
  w.U8(0x80 | 6);
  w.U16(1);
  w.U16(2);
  w.U8(EFI_IFR_CHECKBOX_OP);  // offset 5
  w.U8(0x80 | 14);
  w.Question(1, 0x10, 5);
  w.U8(0);
  w.U8(EFI_IFR_END_OP);
  w.U8(2);
  w.U8(EFI_IFR_NUMERIC_OP);  // offset 0, two bytes
  w.U8(0x80 | 20);
  w.Question(2, 0x11, 0);
  w.U8(EFI_IFR_NUMERIC_SIZE_2);
  w.U16(0);
  w.U16(100);
  w.U16(1);
  w.U8(EFI_IFR_END_OP);
  w.U8(2);
  w.U8(EFI_IFR_ONE_OF_OP);  // offset 3
  w.U8(0x80 | 17);
  w.Question(3, 0x12, 3);
  w.U8(EFI_IFR_NUMERIC_SIZE_1);
  w.U8(0);
  w.U8(1);
  w.U8(0);
  w.U8(EFI_IFR_ONE_OF_OPTION_OP);
  w.U8(7);
  w.U16(1);
  w.U8(EFI_IFR_OPTION_DEFAULT);
  w.U8(EFI_IFR_TYPE_NUM_SIZE_8);
  w.U8(0);
  w.U8(EFI_IFR_ONE_OF_OPTION_OP);
  w.U8(7);
  w.U16(2);
  w.U8(0);
  w.U8(EFI_IFR_TYPE_NUM_SIZE_8);
  w.U8(1);
  w.U8(EFI_IFR_END_OP);
  w.U8(2);
  w.U8(EFI_IFR_END_OP);  // form
  w.U8(2);
  w.U8(EFI_IFR_END_OP);  // formset
  w.U8(2);
  w.PatchLength(forms, EFI_HII_PACKAGE_FORMS);
  // Strings registered before forms, to see the export order.
  UINTN afterForms = w.n;
  StringPackage(w, "en-US", u"A", u"B", u"C");
  StringPackage(w, "de-DE", u"Eins", nullptr, u"Drei");
  // Move the forms package behind the strings: strings first, then forms.
  UINTN formsLength = afterForms - forms;
  UINTN stringsLength = w.n - afterForms;
  UINT8 tmp[200];
  CopyBytes(tmp, p.Bytes + forms, formsLength);
  for (UINTN i = 0; i < stringsLength; ++i) p.Bytes[forms + i] = p.Bytes[afterForms + i];
  CopyBytes(p.Bytes + forms + stringsLength, tmp, formsLength);
  w.U32(static_cast<UINT32>(EFI_HII_PACKAGE_END) << 24 | 4);
  UINT32 total = static_cast<UINT32>(w.n);
  CopyBytes(p.Bytes + 16, &total, 4);
  return w.n;
}

// ------------------------------------------------------------------ probes

void BuildHeader(Probe &p) {
  // GUID and NAME in lower case, PATH of the probe's handle.
  CHAR16 name[sizeof(kName)];
  UINTN nameLength = 0;
  for (; kName[nameLength] != 0; ++nameLength) name[nameLength] = static_cast<UINT8>(kName[nameLength]);
  CHAR16 *end = platform::WriteConfigHeader(p.Header, kProbeGuid, name, nameLength,
                                            reinterpret_cast<const UINT8 *>(&p.Path), sizeof(p.Path));
  *end = 0;
  p.HeaderLength = static_cast<UINTN>(end - p.Header);
}

// Upper-cases the hex digits of [from, to) of a copy of the header.
void UpperHeader(Probe &p, CHAR16 *out, UINTN from, UINTN to) {
  // out must hold 200 characters. The range counts from the start of the header, and keywords
  // within it stay as they are, having no lower-case letters.
  Copy(out, 200, p.Header);
  for (UINTN i = from; i < to && out[i] != 0; ++i) {
    if (out[i] >= u'a' && out[i] <= u'f') out[i] = static_cast<CHAR16>(out[i] - u'a' + u'A');
  }
}

// " at <index>" of Progress in Text, "?" when it points outside the text.
void PutProgress(Probe &p, const CHAR16 *text, const CHAR16 *progress) {
  p.Out.Ascii(" at ");
  if (progress != nullptr && progress >= text && progress <= text + Len(text)) {
    p.Out.Hex(static_cast<UINT64>(progress - text));
  } else {
    p.Out.Ascii("?");
  }
}

void BlockToConfigProbe(Probe &p, const char *name, const CHAR16 *request) {
  UINT8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CHAR16 *config = nullptr;
  CHAR16 *progress = nullptr;
  EFI_STATUS s = p.Rt->BlockToConfig(p.Rt, request, block, sizeof block, &config, &progress);
  p.Out.Begin(name);
  p.Out.Status(s);
  PutProgress(p, request, progress);
  p.Out.Ascii(" ");
  if (!EFI_ERROR(s)) PutConfig(p, config);
  if (!EFI_ERROR(s) && config != nullptr) {
    // The GUID digits of the answer show the case it was written in.
    CHAR16 guid[9] = {};
    for (UINTN i = 0; i < 8 && config[5 + i] != 0; ++i) guid[i] = config[5 + i];
    p.Out.Ascii(" guid ");
    p.Out.Put(guid);
    p.St->BootServices->FreePool(config);
  }
  p.Out.End();
}

void ConfigToBlockProbe(Probe &p, const char *name, const CHAR16 *elements) {
  CHAR16 text[400];
  Copy(text, 400, p.Header, elements);
  UINT8 block[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  UINTN size = sizeof block;
  CHAR16 *progress = nullptr;
  EFI_STATUS s = p.Rt->ConfigToBlock(p.Rt, text, block, &size, &progress);
  p.Out.Begin(name);
  p.Out.Status(s);
  p.Out.Ascii(" size ");
  p.Out.Hex(size);
  p.Out.Ascii(" at ");
  if (progress != nullptr && progress >= text && progress <= text + Len(text)) {
    UINTN at = static_cast<UINTN>(progress - text);
    if (at >= p.HeaderLength) {
      p.Out.Ascii("H+");
      p.Out.Hex(at - p.HeaderLength);
    } else {
      p.Out.Hex(at);
    }
  } else {
    p.Out.Ascii("?");
  }
  p.Out.Ascii(" block ");
  p.Out.Bytes(block, sizeof block);
  p.Out.End();
}

void StringProbe(Probe &p, const char *name, const char *lang, EFI_STRING_ID id) {
  CHAR16 text[32];
  UINTN size = sizeof text;
  EFI_STATUS s = p.Str->GetString(p.Str, lang, p.Hii, id, text, &size, nullptr);
  p.Out.Begin(name);
  p.Out.Status(s);
  if (!EFI_ERROR(s)) {
    p.Out.Ascii(" ");
    p.Out.Put(text);
  }
  p.Out.End();
}

void ExtractProbe(Probe &p, const char *name, const CHAR16 *request) {
  Copy(p.LastRequest, 400, u"(none)");
  CHAR16 *progress = nullptr;
  CHAR16 *results = nullptr;
  EFI_STATUS s = p.Rt->ExtractConfig(p.Rt, request, &progress, &results);
  p.Out.Begin(name);
  p.Out.Status(s);
  PutProgress(p, request, progress);
  p.Out.Ascii(" got ");
  PutConfig(p, p.LastRequest);
  p.Out.End();
  if (results != nullptr) {
    p.Out.Length = 0;
    p.Out.Ascii("HIIPROBE: ");
    p.Out.Ascii(name);
    p.Out.Ascii("_results ");
    PutConfig(p, results);
    p.Out.End();
    p.St->BootServices->FreePool(results);
  }
}

void Run(Probe &p) {
  EFI_BOOT_SERVICES *bs = p.St->BootServices;
  bs->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Db));
  bs->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Str));
  bs->LocateProtocol(&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID **>(&p.Rt));
  if (p.Db == nullptr || p.Str == nullptr || p.Rt == nullptr) {
    p.Out.Begin("protocols");
    p.Out.Ascii("missing");
    p.Out.End();
    return;
  }
  p.Access = {&ProbeExtract, &ProbeRoute, &ProbeCallback};
  for (UINT8 i = 0; i < 8; ++i) p.Store[i] = static_cast<UINT8>(0x11 * (i + 1));
  EFI_STATUS s = InstallProbeHandle(bs, kProbeGuid, &p.Path, &p.Access, &p.Handle);
  p.Out.Begin("install");
  p.Out.Status(s);
  p.Out.End();
  BuildList(p);
  s = p.Db->NewPackageList(p.Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(p.Bytes), p.Handle, &p.Hii);
  p.Out.Begin("new_list");
  p.Out.Status(s);
  p.Out.End();
  EFI_HII_HANDLE again = nullptr;
  s = p.Db->NewPackageList(p.Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(p.Bytes), p.Handle, &again);
  p.Out.Begin("new_list_same_guid");
  p.Out.Status(s);
  p.Out.End();
  if (!EFI_ERROR(s)) p.Db->RemovePackageList(p.Db, again);
  BuildHeader(p);
  const UINTN pathAt = p.HeaderLength - 2 * sizeof(p.Path);

  // Configuration text.
  CHAR16 upper[200];
  UpperHeader(p, upper, 5, p.HeaderLength);
  BlockToConfigProbe(p, "b2c_header_only", upper);
  CHAR16 text[400];
  Copy(text, 400, upper, u"&OFFSET=0&WIDTH=2&OFFSET=3&WIDTH=1");
  BlockToConfigProbe(p, "b2c_elements", text);
  Copy(text, 400, p.Header, u"&OFFSET=7&WIDTH=2");
  BlockToConfigProbe(p, "b2c_beyond", text);
  Copy(text, 400, p.Header, u"&OFFSET=0&WIDTH=0");
  BlockToConfigProbe(p, "b2c_width0", text);
  ConfigToBlockProbe(p, "c2b_bare", u"");
  ConfigToBlockProbe(p, "c2b_amp", u"&");
  ConfigToBlockProbe(p, "c2b_size", u"&OFFSET=2&WIDTH=3&VALUE=0a0b0c");
  ConfigToBlockProbe(p, "c2b_beyond", u"&OFFSET=7&WIDTH=2&VALUE=0102");
  ConfigToBlockProbe(p, "c2b_second_beyond", u"&OFFSET=0&WIDTH=1&VALUE=ff&OFFSET=9&WIDTH=1&VALUE=01");
  ConfigToBlockProbe(p, "c2b_short_value", u"&OFFSET=0&WIDTH=4&VALUE=1ab");
  ConfigToBlockProbe(p, "c2b_long_value", u"&OFFSET=0&WIDTH=1&VALUE=123");
  ConfigToBlockProbe(p, "c2b_width0", u"&OFFSET=0&WIDTH=0&VALUE=00");
  ConfigToBlockProbe(p, "c2b_no_value", u"&OFFSET=0&WIDTH=1");

  // Strings.
  StringProbe(p, "str_de_1", "de-DE", 1);
  StringProbe(p, "str_de_skipped", "de-DE", 2);
  StringProbe(p, "str_en_4", "en-US", 4);
  StringProbe(p, "str_fr", "fr-FR", 1);
  StringProbe(p, "str_case", "EN-us", 1);
  EFI_STRING_ID id = 0;
  s = p.Str->NewString(p.Str, p.Hii, &id, "en-US", nullptr, u"D", nullptr);
  p.Out.Begin("str_new");
  p.Out.Status(s);
  p.Out.Ascii(" id ");
  p.Out.Hex(id);
  p.Out.End();
  StringProbe(p, "str_new_de", "de-DE", id);
  s = p.Str->SetString(p.Str, p.Hii, id, "de-DE", u"Vier", nullptr);
  p.Out.Begin("str_set_new_de");
  p.Out.Status(s);
  p.Out.End();
  StringProbe(p, "str_new_de_after", "de-DE", id);
  s = p.Str->SetString(p.Str, p.Hii, 2, "de-DE", u"Zwei", nullptr);
  p.Out.Begin("str_set_skipped");
  p.Out.Status(s);
  p.Out.End();
  StringProbe(p, "str_skipped_after", "de-DE", 2);
  s = p.Str->SetString(p.Str, p.Hii, 50, "de-DE", u"x", nullptr);
  p.Out.Begin("str_set_beyond");
  p.Out.Status(s);
  p.Out.End();
  char langs[64] = {};
  UINTN langsSize = sizeof langs;
  s = p.Str->GetLanguages(p.Str, p.Hii, langs, &langsSize);
  p.Out.Begin("languages");
  p.Out.Status(s);
  p.Out.Ascii(" ");
  p.Out.Ascii(langs);
  p.Out.End();
  langsSize = 3;
  s = p.Str->GetLanguages(p.Str, p.Hii, langs, &langsSize);
  p.Out.Begin("languages_small");
  p.Out.Status(s);
  p.Out.Ascii(" size ");
  p.Out.Hex(langsSize);
  p.Out.End();
  CHAR16 small[2];
  UINTN smallSize = sizeof small;
  s = p.Str->GetString(p.Str, "de-DE", p.Hii, 1, small, &smallSize, nullptr);
  p.Out.Begin("str_small");
  p.Out.Status(s);
  p.Out.Ascii(" size ");
  p.Out.Hex(smallSize);
  p.Out.End();
  StringProbe(p, "str_id0", "en-US", 0);
  s = p.Str->SetString(p.Str, p.Hii, 1, "fr-FR", u"Un", nullptr);
  p.Out.Begin("str_set_fr");
  p.Out.Status(s);
  p.Out.End();
  EFI_STRING_ID frId = 0;
  s = p.Str->NewString(p.Str, p.Hii, &frId, "fr-FR", nullptr, u"Cinq", nullptr);
  p.Out.Begin("str_new_fr");
  p.Out.Status(s);
  p.Out.Ascii(" id ");
  p.Out.Hex(frId);
  p.Out.End();
  StringProbe(p, "str_new_fr_get", "fr-FR", frId);
  StringProbe(p, "str_new_fr_en", "en-US", frId);
  StringProbe(p, "str_new_fr_1", "fr-FR", 1);
  langsSize = sizeof langs;
  s = p.Str->GetLanguages(p.Str, p.Hii, langs, &langsSize);
  p.Out.Begin("languages_after");
  p.Out.Status(s);
  p.Out.Ascii(" ");
  p.Out.Ascii(langs);
  p.Out.End();

  // Database.
  UINTN size = 0;
  s = p.Db->ExportPackageLists(p.Db, p.Hii, &size, nullptr);
  UINT8 *exported = nullptr;
  if (s == EFI_BUFFER_TOO_SMALL &&
      !EFI_ERROR(bs->AllocatePool(EfiBootServicesData, size, reinterpret_cast<VOID **>(&exported)))) {
    s = p.Db->ExportPackageLists(p.Db, p.Hii, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(exported));
  }
  p.Out.Begin("export_types");
  p.Out.Status(s);
  if (!EFI_ERROR(s) && exported != nullptr) {
    for (UINTN at = 20; at + 4 <= size;) {
      UINT32 word = exported[at] | (exported[at + 1] << 8) | (exported[at + 2] << 16);
      p.Out.Ascii(" ");
      p.Out.Hex(exported[at + 3]);
      if (word < 4) break;
      at += word;
    }
  }
  p.Out.End();
  if (exported != nullptr) bs->FreePool(exported);
  // An export into a buffer that holds only the list header: whether the
  // header (the list's GUID) can be had without the whole list.
  UINT8 header[sizeof(EFI_HII_PACKAGE_LIST_HEADER)];
  for (UINT8 &b : header) b = 0xA5;
  size = sizeof header;
  s = p.Db->ExportPackageLists(p.Db, p.Hii, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(header));
  BOOLEAN untouched = TRUE;
  for (UINT8 b : header) untouched = untouched && b == 0xA5;
  const UINT8 *guid = reinterpret_cast<const UINT8 *>(&kProbeGuid);
  BOOLEAN guidWritten = TRUE;
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) guidWritten = guidWritten && header[i] == guid[i];
  UINT32 length = header[16] | (header[17] << 8) | (header[18] << 16) | (static_cast<UINT32>(header[19]) << 24);
  p.Out.Begin("export_header_only");
  p.Out.Status(s);
  p.Out.Ascii(untouched ? " untouched" : guidWritten ? " guid" : " other");
  if (!untouched) p.Out.Ascii(length == size ? " length" : " no-length");
  p.Out.End();
  UINTN handles = 0;
  s = p.Db->ListPackageLists(p.Db, EFI_HII_PACKAGE_TYPE_GUID, nullptr, &handles, nullptr);
  p.Out.Begin("list_guid_null");
  p.Out.Status(s);
  p.Out.End();
  // Routing.
  UINTN n = 0;
  ExtractProbe(p, "route_lower", p.Header);
  UpperHeader(p, upper, 5, 37);
  ExtractProbe(p, "route_upper_guid", upper);
  UpperHeader(p, upper, 43, pathAt - 6);
  ExtractProbe(p, "route_upper_name", upper);
  Copy(text, 400, p.Header, u"&OFFSET=0&WIDTH=1&", p.Header);
  n = Len(text);
  Copy(text + n, 400 - n, u"&OFFSET=7&WIDTH=2");
  ExtractProbe(p, "route_driver_error", text);
  UpperHeader(p, upper, pathAt, p.HeaderLength);
  Copy(text, 400, upper, u"&OFFSET=0&WIDTH=1");
  ExtractProbe(p, "route_upper_path", text);
  Copy(text, 400, p.Header, u"&OFFSET=0&WIDTH=1&", p.Header);
  n = Len(text);
  Copy(text + n, 400 - n, u"&OFFSET=5&WIDTH=1");
  ExtractProbe(p, "route_multi", text);
  // The same header with another vendor GUID in PATH names no handle.
  Copy(text, 400, p.Header, u"&OFFSET=0&WIDTH=1&", p.Header);
  n = Len(text);
  Copy(text + n, 400 - n, u"&OFFSET=5&WIDTH=1");
  text[n - 10] = text[n - 10] == u'0' ? u'1' : u'0';  // a digit of the second PATH's vendor GUID
  ExtractProbe(p, "route_unknown", text);
  CHAR16 *progress = nullptr;
  Copy(text, 400, p.Header, u"&OFFSET=1&WIDTH=1&VALUE=aa");
  s = p.Rt->RouteConfig(p.Rt, text, &progress);
  p.Out.Begin("route_config");
  p.Out.Status(s);
  p.Out.Ascii(" store ");
  p.Out.Bytes(p.Store, sizeof(p.Store));
  p.Out.End();
  text[pathAt + 10] = text[pathAt + 10] == u'0' ? u'1' : u'0';  // a digit of the vendor GUID in PATH
  progress = nullptr;
  s = p.Rt->RouteConfig(p.Rt, text, &progress);
  p.Out.Begin("route_config_unknown");
  p.Out.Status(s);
  p.Out.Ascii(" at ");
  p.Out.Hex(progress != nullptr && progress >= text ? static_cast<UINT64>(progress - text) : 0xFFFF);
  p.Out.End();

  p.Db->RemovePackageList(p.Db, p.Hii);
  UninstallProbeHandle(bs, p.Handle, &p.Path, &p.Access);
}

}  // namespace hii_probe

extern "C" EFI_STATUS EFIAPI HiiProbeEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  return RunProbe(SystemTable, "HIIPROBE", hii_probe::gProbe, &hii_probe::Run);
}
