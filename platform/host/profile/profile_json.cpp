// Parses outside input (profile files): every value is checked for type and
// range before it is used.
#include "platform/host/profile/profile_json.h"
#include "platform/components/support/platform_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/components/smm/factory_variables.h"
#include "uefi/platform/drive_security_protocol.h"

namespace host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

[[noreturn]] void Fail(const std::string &where, const std::string &what) {
  throw ProfileError("profile: " + where + ": " + what);
}

void CheckKeys(const json &object, const std::string &where, const std::set<std::string> &allowed) {
  if (!object.is_object()) Fail(where, "must be an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != "note" && allowed.count(it.key()) == 0) Fail(where, "unknown key \"" + it.key() + "\"");
  }
}

uint64_t Number(const json &value, const std::string &where, uint64_t max) {
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    if (value.get<int64_t>() < 0) Fail(where, "must not be negative");
    n = value.get<uint64_t>();
  } else if (value.is_string()) {
    const std::string s = value.get<std::string>();
    if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
      Fail(where, "must be a number or a \"0x...\" text");
    }
    for (size_t i = 2; i < s.size(); ++i) {
      if (!isxdigit(static_cast<unsigned char>(s[i]))) Fail(where, "bad hex number \"" + s + "\"");
    }
    n = std::stoull(s.substr(2), nullptr, 16);
  } else {
    Fail(where, "must be a number");
  }
  if (n > max) Fail(where, "is larger than " + std::to_string(max));
  return n;
}

std::string Text(const json &value, const std::string &where) {
  if (!value.is_string()) Fail(where, "must be a text");
  return value.get<std::string>();
}

std::vector<uint8_t> Hex(const std::string &text, const std::string &where) {
  std::vector<uint8_t> out;
  int pending = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (pending >= 0) Fail(where, "odd number of hex digits in a byte");
      continue;
    }
    int v = isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')               ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')               ? c - 'A' + 10
                                                   : -1;
    if (v < 0) Fail(where, std::string("bad hex digit '") + c + "'");
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) Fail(where, "odd number of hex digits");
  return out;
}

std::string ToHex(const std::vector<uint8_t> &bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

// UTF-8 to UCS-2; characters outside the basic plane are refused.
std::u16string Ucs2(const std::string &utf8, const std::string &where) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, n = 3;
    } else {
      Fail(where, "holds a character that UCS-2 cannot carry");
    }
    if (i + n > utf8.size()) Fail(where, "is not valid UTF-8");
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) Fail(where, "is not valid UTF-8");
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) Fail(where, "is not valid UTF-8");
    out.push_back(static_cast<char16_t>(cp));
    i += n;
  }
  return out;
}

std::string Utf8(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct GuidName {
  const char *name;
  EFI_GUID guid;
};
const GuidName kGuidNames[] = {
    {"setup", kSetupVariableGuid},
    {"factory", platform::kFactoryVariableGuid},
    {"theft-recovery", kTheftRecoveryVariableGuid},
    {"network-dns", kNetworkDnsVariableGuid},
    {"global", kGlobalVariableGuid},
    {"platform-state", platform::kPlatformStateGuid},
};

std::string GuidText(const EFI_GUID &g) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

EFI_GUID ParseGuid(const std::string &text, const std::string &where) {
  for (const GuidName &n : kGuidNames) {
    if (text == n.name) return n.guid;
  }
  static const int kGroups[] = {8, 4, 4, 4, 12};
  std::string digits;
  size_t pos = 0;
  for (int g = 0; g < 5; ++g) {
    for (int k = 0; k < kGroups[g]; ++k, ++pos) {
      if (pos >= text.size() || !isxdigit(static_cast<unsigned char>(text[pos]))) {
        Fail(where, "\"" + text + "\" is not a GUID");
      }
      digits.push_back(text[pos]);
    }
    if (g < 4 && (pos >= text.size() || text[pos++] != '-')) Fail(where, "\"" + text + "\" is not a GUID");
  }
  if (pos != text.size()) Fail(where, "\"" + text + "\" is not a GUID");
  EFI_GUID guid{};
  guid.Data1 = static_cast<UINT32>(std::stoul(digits.substr(0, 8), nullptr, 16));
  guid.Data2 = static_cast<UINT16>(std::stoul(digits.substr(8, 4), nullptr, 16));
  guid.Data3 = static_cast<UINT16>(std::stoul(digits.substr(12, 4), nullptr, 16));
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<UINT8>(std::stoul(digits.substr(16 + 2 * i, 2), nullptr, 16));
  return guid;
}

std::string GuidToProfile(const EFI_GUID &g) {
  for (const GuidName &n : kGuidNames) {
    if (GuidEquals(g, n.guid)) return n.name;
  }
  return GuidText(g);
}

// The bytes of one data item ("hex", "text" or "ascii"); false when the
// object holds none.
bool ItemBytes(const json &object, const std::string &where, std::vector<uint8_t> *bytes) {
  int kinds = object.contains("hex") + object.contains("text") + object.contains("ascii");
  if (kinds == 0) return false;
  if (kinds > 1) Fail(where, "give only one of \"hex\", \"text\" and \"ascii\"");
  if (object.contains("hex")) {
    *bytes = Hex(Text(object["hex"], where + ".hex"), where + ".hex");
  } else if (object.contains("text")) {
    std::u16string text = Ucs2(Text(object["text"], where + ".text"), where + ".text");
    bytes->clear();
    for (char16_t c : text) {
      bytes->push_back(static_cast<uint8_t>(c & 0xFF));
      bytes->push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes->push_back(0);
    bytes->push_back(0);
  } else {
    std::string ascii = Text(object["ascii"], where + ".ascii");
    for (char c : ascii) {
      if (static_cast<unsigned char>(c) >= 0x80) Fail(where + ".ascii", "holds a character beyond ASCII");
    }
    bytes->assign(ascii.begin(), ascii.end());
  }
  return true;
}

ProfileVariable ParseVariable(const json &v, const std::string &where) {
  CheckKeys(v, where, {"name", "guid", "attributes", "size", "hex", "text", "ascii", "fields"});
  ProfileVariable var;
  if (!v.contains("name")) Fail(where, "needs a \"name\"");
  var.name = Ucs2(Text(v["name"], where + ".name"), where + ".name");
  if (var.name.empty()) Fail(where + ".name", "must not be empty");
  var.guid = ParseGuid(v.contains("guid") ? Text(v["guid"], where + ".guid") : "setup", where + ".guid");
  var.attributes =
      static_cast<uint32_t>(v.contains("attributes") ? Number(v["attributes"], where + ".attributes", 0x7F)
                                                     : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                                           EFI_VARIABLE_RUNTIME_ACCESS);
  struct Placed {
    size_t offset;
    std::vector<uint8_t> bytes;
    std::string where;
  };
  std::vector<Placed> items;
  std::vector<uint8_t> bytes;
  if (ItemBytes(v, where, &bytes)) items.push_back({0, bytes, where});
  if (v.contains("fields")) {
    if (!v["fields"].is_array()) Fail(where + ".fields", "must be a list");
    for (size_t i = 0; i < v["fields"].size(); ++i) {
      const json &f = v["fields"][i];
      std::string fw = where + ".fields[" + std::to_string(i) + "]";
      CheckKeys(f, fw, {"offset", "hex", "text", "ascii"});
      size_t offset = f.contains("offset") ? Number(f["offset"], fw + ".offset", 0x100000) : 0;
      if (!ItemBytes(f, fw, &bytes)) Fail(fw, "needs \"hex\", \"text\" or \"ascii\"");
      items.push_back({offset, bytes, fw});
    }
  }
  size_t end = 0;
  for (const Placed &p : items) end = std::max(end, p.offset + p.bytes.size());
  size_t size = v.contains("size") ? Number(v["size"], where + ".size", 0x100000) : end;
  var.data.assign(size, 0);
  for (const Placed &p : items) {
    if (p.offset + p.bytes.size() > size) Fail(p.where, "runs past the variable's size of " + std::to_string(size));
    std::copy(p.bytes.begin(), p.bytes.end(), var.data.begin() + static_cast<std::ptrdiff_t>(p.offset));
  }
  return var;
}

SmbiosRecord ParseSmbios(const json &r, const std::string &where) {
  CheckKeys(r, where, {"type", "handle", "data", "strings"});
  SmbiosRecord record;
  if (!r.contains("type")) Fail(where, "needs a \"type\"");
  record.type = static_cast<uint8_t>(Number(r["type"], where + ".type", 0xFF));
  record.handle = static_cast<uint16_t>(r.contains("handle") ? Number(r["handle"], where + ".handle", 0xFEFF) : 0);
  if (r.contains("data")) record.formatted = Hex(Text(r["data"], where + ".data"), where + ".data");
  if (record.formatted.size() > 0xFF - 4) Fail(where + ".data", "is longer than a structure can be");
  if (r.contains("strings")) {
    if (!r["strings"].is_array()) Fail(where + ".strings", "must be a list");
    for (size_t i = 0; i < r["strings"].size(); ++i) {
      std::string sw = where + ".strings[" + std::to_string(i) + "]";
      std::string s = Text(r["strings"][i], sw);
      if (s.empty()) Fail(sw, "must not be empty (an SMBIOS string set has no empty strings)");
      if (s.find('\0') != std::string::npos) Fail(sw, "must not hold a NUL");
      record.strings.push_back(s);
    }
  }
  return record;
}

// True when Data is a printable UCS-2 text, its NUL and zero bytes to the
// end: such a variable is written as "text" rather than hex.
bool AsText(const std::vector<uint8_t> &data, std::u16string *text) {
  size_t i = 0;
  text->clear();
  for (; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return false;
    text->push_back(c);
  }
  if (text->empty() || i + 1 >= data.size()) return false;
  return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(i), data.end(), [](uint8_t b) { return b == 0; });
}

FirmwareFileProfile ParseFirmwareFile(const json &f, const std::string &where) {
  CheckKeys(f, where, {"guid", "volume", "app", "exitStatus", "loadStatus"});
  FirmwareFileProfile file;
  if (!f.contains("guid")) Fail(where, "needs a \"guid\"");
  file.guid = ParseGuid(Text(f["guid"], where + ".guid"), where + ".guid");
  if (f.contains("volume")) file.volume = Text(f["volume"], where + ".volume");
  if (file.volume != "driver" && file.volume != "second") Fail(where + ".volume", "must be \"driver\" or \"second\"");
  if (f.contains("app")) file.app = Text(f["app"], where + ".app");
  if (file.app != "diagnostics" && file.app != "update") Fail(where + ".app", "must be \"diagnostics\" or \"update\"");
  if (f.contains("exitStatus")) file.exitStatus = Number(f["exitStatus"], where + ".exitStatus", UINT64_MAX);
  if (f.contains("loadStatus")) file.loadStatus = Number(f["loadStatus"], where + ".loadStatus", UINT64_MAX);
  return file;
}

GraphicsModeProfile ParseGraphicsMode(const json &m, const std::string &where) {
  std::string text = Text(m, where);
  GraphicsModeProfile mode;
  unsigned long horizontal = 0, vertical = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%lux%lu%c", &horizontal, &vertical, &tail) != 2 || horizontal == 0 || vertical == 0 ||
      horizontal > 0xFFFF || vertical > 0xFFFF || !isdigit(static_cast<unsigned char>(text[0]))) {
    Fail(where, "must be \"<width>x<height>\"");
  }
  mode.horizontal = static_cast<uint32_t>(horizontal);
  mode.vertical = static_cast<uint32_t>(vertical);
  return mode;
}

bool Flag(const json &d, const char *key, const std::string &where) {
  if (!d.contains(key)) return false;
  if (!d[key].is_boolean()) Fail(where + "." + key, "must be true or false");
  return d[key].get<bool>();
}

DriveProfile ParseDrive(const json &d, const std::string &where) {
  CheckKeys(d, where, {"model", "securitySupported", "userPasswordSet", "masterPasswordSet", "frozen", "tries"});
  DriveProfile drive;
  if (!d.contains("model")) Fail(where, "needs a \"model\"");
  drive.model = Text(d["model"], where + ".model");
  if (drive.model.empty() || drive.model.size() > kDriveModelChars ||
      !std::all_of(drive.model.begin(), drive.model.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    Fail(where + ".model", "must be 1 to 40 printable ASCII characters");
  }
  drive.securitySupported = Flag(d, "securitySupported", where);
  drive.userPasswordSet = Flag(d, "userPasswordSet", where);
  drive.masterPasswordSet = Flag(d, "masterPasswordSet", where);
  drive.frozen = Flag(d, "frozen", where);
  if (d.contains("tries"))
    drive.tries = static_cast<uint8_t>(Number(d["tries"], where + ".tries", kDriveTriesPerStart));
  // A drive without a try at a start would refuse even its right password at every start.
  if (drive.tries == 0) Fail(where + ".tries", "must be 1 to 5");
  if (!drive.securitySupported && (drive.userPasswordSet || drive.masterPasswordSet || drive.frozen)) {
    Fail(where, "a drive without securitySupported has no password state");
  }
  return drive;
}

}  // namespace

PlatformProfile ParseProfile(const std::string &text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error &e) { throw ProfileError(std::string("profile: not valid JSON: ") + e.what()); }
  if (!root.is_object()) {
    throw ProfileError("profile: the file must hold one JSON object ({ \"name\": ..., \"smbios\": [...], ... })");
  }
  CheckKeys(root, "the top level",
            {"name", "smbios", "processor", "platformFeatures", "machineDataGate", "smm", "variables", "firmwareFiles",
             "graphics", "drives"});
  PlatformProfile profile;
  if (root.contains("name")) profile.name = Text(root["name"], "name");
  if (root.contains("smbios")) {
    if (!root["smbios"].is_array()) Fail("smbios", "must be a list");
    for (size_t i = 0; i < root["smbios"].size(); ++i) {
      profile.smbios.push_back(ParseSmbios(root["smbios"][i], "smbios[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("processor")) {
    const json &cpu = root["processor"];
    CheckKeys(cpu, "processor", {"cpuid1", "microcodeRevision"});
    if (cpu.contains("cpuid1")) {
      const json &regs = cpu["cpuid1"];
      if (!regs.is_array() || regs.size() != 4) Fail("processor.cpuid1", "must be a list of EAX, EBX, ECX and EDX");
      for (size_t i = 0; i < 4; ++i) {
        profile.processor.cpuid1[i] =
            static_cast<uint32_t>(Number(regs[i], "processor.cpuid1[" + std::to_string(i) + "]", 0xFFFFFFFF));
      }
    }
    if (cpu.contains("microcodeRevision")) {
      profile.processor.microcodeRevision =
          static_cast<uint32_t>(Number(cpu["microcodeRevision"], "processor.microcodeRevision", 0xFFFFFFFF));
    }
  }
  if (root.contains("platformFeatures")) {
    std::vector<uint8_t> bytes = Hex(Text(root["platformFeatures"], "platformFeatures"), "platformFeatures");
    if (bytes.size() != profile.featureRecord.size()) {
      Fail("platformFeatures", "must hold exactly " + std::to_string(profile.featureRecord.size()) + " bytes");
    }
    std::copy(bytes.begin(), bytes.end(), profile.featureRecord.begin());
  }
  if (root.contains("machineDataGate")) {
    profile.machineDataGate = static_cast<uint8_t>(Number(root["machineDataGate"], "machineDataGate", 0xFF));
  }
  if (root.contains("smm")) {
    const json &smm = root["smm"];
    CheckKeys(smm, "smm", {"platformQuery", "freeRegions", "regionPages"});
    if (smm.contains("platformQuery")) {
      const json &q = smm["platformQuery"];
      if (!q.is_array() || q.size() != 2)
        Fail("smm.platformQuery", "must be a list of the answers to selectors 0 and 1");
      for (size_t i = 0; i < 2; ++i) {
        profile.platformQueryAnswers[i] =
            static_cast<uint8_t>(Number(q[i], "smm.platformQuery[" + std::to_string(i) + "]", 0xFF));
      }
    }
    if (smm.contains("freeRegions")) {
      profile.commFreeRegions =
          static_cast<uint32_t>(Number(smm["freeRegions"], "smm.freeRegions", platform::kMaxCommRegions - 1));
    }
    if (smm.contains("regionPages")) {
      profile.commRegionPages = static_cast<uint32_t>(Number(smm["regionPages"], "smm.regionPages", 256));
      if (profile.commRegionPages == 0) Fail("smm.regionPages", "must be at least 1");
    }
  }
  if (root.contains("variables")) {
    if (!root["variables"].is_array()) Fail("variables", "must be a list");
    for (size_t i = 0; i < root["variables"].size(); ++i) {
      std::string where = "variables[" + std::to_string(i) + "]";
      ProfileVariable var = ParseVariable(root["variables"][i], where);
      if (profile.FindVariable(var.name, var.guid) != nullptr) Fail(where, "names a variable given before");
      profile.variables.push_back(std::move(var));
    }
  }
  if (root.contains("firmwareFiles")) {
    if (!root["firmwareFiles"].is_array()) Fail("firmwareFiles", "must be a list");
    for (size_t i = 0; i < root["firmwareFiles"].size(); ++i) {
      profile.firmwareFiles.push_back(
          ParseFirmwareFile(root["firmwareFiles"][i], "firmwareFiles[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("graphics")) {
    const json &g = root["graphics"];
    CheckKeys(g, "graphics", {"modes", "mode"});
    if (g.contains("modes")) {
      if (!g["modes"].is_array()) Fail("graphics.modes", "must be a list");
      for (size_t i = 0; i < g["modes"].size(); ++i) {
        profile.graphicsModes.push_back(ParseGraphicsMode(g["modes"][i], "graphics.modes[" + std::to_string(i) + "]"));
      }
    }
    if (g.contains("mode")) profile.graphicsMode = static_cast<uint32_t>(Number(g["mode"], "graphics.mode", 0xFFFF));
    if (profile.graphicsMode != 0 && profile.graphicsMode >= profile.graphicsModes.size()) {
      Fail("graphics.mode", "names no mode of the list");
    }
  }
  if (root.contains("drives")) {
    if (!root["drives"].is_array()) Fail("drives", "must be a list");
    if (root["drives"].size() > 16) Fail("drives", "holds more than 16 drives");
    for (size_t i = 0; i < root["drives"].size(); ++i) {
      profile.drives.push_back(ParseDrive(root["drives"][i], "drives[" + std::to_string(i) + "]"));
    }
  }
  return profile;
}

PlatformProfile LoadProfile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProfileError("profile: cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return ParseProfile(text.str());
  } catch (const ProfileError &e) { throw ProfileError(path + ": " + e.what()); }
}

std::string ProfileToJson(const PlatformProfile &profile) {
  ordered_json root = ordered_json::object();
  root["name"] = profile.name;
  ordered_json smbios = ordered_json::array();
  for (const SmbiosRecord &r : profile.smbios) {
    char handle[8];
    std::snprintf(handle, sizeof(handle), "0x%04X", r.handle);
    ordered_json record = {{"type", r.type}, {"handle", handle}, {"data", ToHex(r.formatted)}};
    record["strings"] = r.strings;
    smbios.push_back(record);
  }
  root["smbios"] = smbios;
  ordered_json processor = ordered_json::object();
  ordered_json cpuid1 = ordered_json::array();
  for (uint32_t reg : profile.processor.cpuid1) {
    char text[12];
    std::snprintf(text, sizeof(text), "0x%08X", reg);
    cpuid1.push_back(text);
  }
  processor["cpuid1"] = cpuid1;
  char microcode[12];
  std::snprintf(microcode, sizeof(microcode), "0x%08X", profile.processor.microcodeRevision);
  processor["microcodeRevision"] = microcode;
  root["processor"] = processor;
  root["platformFeatures"] = ToHex(std::vector<uint8_t>(profile.featureRecord.begin(), profile.featureRecord.end()));
  root["machineDataGate"] = profile.machineDataGate;
  ordered_json smm = ordered_json::object();
  smm["platformQuery"] = {profile.platformQueryAnswers[0], profile.platformQueryAnswers[1]};
  smm["freeRegions"] = profile.commFreeRegions;
  smm["regionPages"] = profile.commRegionPages;
  root["smm"] = smm;
  ordered_json variables = ordered_json::array();
  for (const ProfileVariable &v : profile.variables) {
    ordered_json item = {{"name", Utf8(v.name)}, {"guid", GuidToProfile(v.guid)}, {"attributes", v.attributes}};
    item["size"] = v.data.size();
    std::u16string text;
    if (AsText(v.data, &text)) {
      item["text"] = Utf8(text);
    } else if (std::any_of(v.data.begin(), v.data.end(), [](uint8_t b) { return b != 0; })) {
      item["hex"] = ToHex(v.data);
    }
    variables.push_back(item);
  }
  root["variables"] = variables;
  ordered_json files = ordered_json::array();
  for (const FirmwareFileProfile &f : profile.firmwareFiles) {
    ordered_json item = {{"guid", GuidText(f.guid)}, {"volume", f.volume}, {"app", f.app}};
    char status[24];
    std::snprintf(status, sizeof(status), "0x%llX", static_cast<unsigned long long>(f.exitStatus));
    if (f.exitStatus != 0) item["exitStatus"] = status;
    std::snprintf(status, sizeof(status), "0x%llX", static_cast<unsigned long long>(f.loadStatus));
    if (f.loadStatus != 0) item["loadStatus"] = status;
    files.push_back(item);
  }
  root["firmwareFiles"] = files;
  if (!profile.graphicsModes.empty()) {
    ordered_json modes = ordered_json::array();
    for (const GraphicsModeProfile &m : profile.graphicsModes) {
      modes.push_back(std::to_string(m.horizontal) + "x" + std::to_string(m.vertical));
    }
    root["graphics"] = {{"modes", modes}, {"mode", profile.graphicsMode}};
  }
  ordered_json drives = ordered_json::array();
  for (const DriveProfile &d : profile.drives) {
    ordered_json item = {{"model", d.model}, {"securitySupported", d.securitySupported}};
    if (d.securitySupported) {
      item["userPasswordSet"] = d.userPasswordSet;
      item["masterPasswordSet"] = d.masterPasswordSet;
      item["frozen"] = d.frozen;
      item["tries"] = d.tries;
    }
    drives.push_back(item);
  }
  root["drives"] = drives;
  return root.dump(2) + "\n";
}

}  // namespace host
