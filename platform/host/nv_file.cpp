/*
 * Turns a machine's variables into lines of text and back, and replaces the file on disk in one
 * step. Saving builds the whole text in memory, appends a trailer with the count and a checksum of
 * everything before it, and passes it to the atomic writer. Loading reads the whole file first,
 * then checks each line with the same text helpers and throws at the first bad one, so a caller
 * gets the full list or an exception. The functions share no state beyond the file and its
 * temporary neighbour.
 */
#include "platform/host/nv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {
namespace {

// The loader accepts both versions, while the saver writes only kVersion.
constexpr const char *kMagic = "host-nv-variables";
constexpr const char *kVersion = "2";
constexpr const char *kVersionWithoutTrailer = "1";
constexpr const char *kTrailer = "end";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text succeeds with no bytes, so a caller that needs data must check for that itself. On
// failure *out may hold the bytes decoded so far.
bool HexToBytes(const std::string &text, std::vector<UINT8> *out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<UINT8>(hi << 4 | lo));
  }
  return true;
}

// The length must match exactly, and signs, blanks and a 0x prefix are refused as non-digits. Up
// to 16 digits fit the 64-bit value.
bool ParseHex(const std::string &text, size_t digits, uint64_t *value) {
  if (text.size() != digits) return false;
  *value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    *value = *value << 4 | static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

// The text is 36 characters and a terminator. Data1 to Data3 print as numbers, Data4 byte by byte
// in memory order.
std::string GuidToText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Checking the length first keeps the dash lookups in range. *guid is written only after all five
// groups have parsed, so a failure leaves it untouched.
bool GuidFromText(const std::string &text, EFI_GUID *guid) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  uint64_t a, b, c, d, e;
  if (!ParseHex(text.substr(0, 8), 8, &a) || !ParseHex(text.substr(9, 4), 4, &b) ||
      !ParseHex(text.substr(14, 4), 4, &c) || !ParseHex(text.substr(19, 4), 4, &d) ||
      !ParseHex(text.substr(24, 12), 12, &e)) {
    return false;
  }
  guid->Data1 = static_cast<UINT32>(a);
  guid->Data2 = static_cast<UINT16>(b);
  guid->Data3 = static_cast<UINT16>(c);
  // The fourth group is two bytes, high one first: "B49D" gives 0xB4, then 0x9D. The last group is
  // 48 bits, taken from shift 40 down to 0 in the same order.
  guid->Data4[0] = static_cast<UINT8>(d >> 8);
  guid->Data4[1] = static_cast<UINT8>(d);
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = static_cast<UINT8>(e >> (40 - 8 * i));
  return true;
}

std::string NameToText(const std::u16string &name) {
  std::string out;
  for (char16_t c : name) {
    if (c > 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\u%04X", static_cast<unsigned>(c));
      out += esc;
    }
  }
  return out;
}

bool NameFromText(const std::string &text, std::u16string *name) {
  name->clear();
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\\') {
      uint64_t value;
      // An escape takes six characters, and testing that first keeps the following lookups inside
      // the text. A zero character is refused.
      if (i + 6 > text.size() || text[i + 1] != 'u' || !ParseHex(text.substr(i + 2, 4), 4, &value) || value == 0) {
        return false;
      }
      name->push_back(static_cast<char16_t>(value));
      i += 6;
    } else if (c > 0x20 && c < 0x7F) {
      name->push_back(static_cast<char16_t>(c));
      ++i;
    } else {
      return false;
    }
  }
  return !name->empty();
}

uint32_t Crc32(const std::string &bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Errors are ignored, and anything but a regular file under that name is left alone.
void RemoveStaleTemporary(const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path + ".tmp", ec)) std::filesystem::remove(path + ".tmp", ec);
}

std::vector<Variable> LoadNvFile(const std::string &path, bool *outdated) {
  if (outdated != nullptr) *outdated = false;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  if (std::filesystem::is_directory(path, ec)) throw NvFileError("NV file " + path + ": is a folder, not a file");
  RemoveStaleTemporary(path);
  // Binary mode keeps the bytes exactly as stored, which the checksum depends on.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw NvFileError("NV file " + path + ": cannot be read");
  std::stringstream whole;
  whole << in.rdbuf();
  if (in.bad()) throw NvFileError("NV file " + path + ": read error");
  const std::string content = whole.str();

  std::vector<Variable> out;
  size_t number = 0;
  bool headerSeen = false;
  bool withTrailer = false;
  bool trailerSeen = false;
  // Always throws, so the code after a failed check can rely on the check having held. It captures
  // the line number by reference and reports the current line.
  auto fail = [&](const std::string &what) {
    throw NvFileError("NV file " + path + " line " + std::to_string(number) + ": " + what);
  };
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    // Kept for the trailer, whose checksum covers the bytes from the start of the file up to this
    // offset.
    const size_t lineStart = at;
    std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? content.size() : end + 1;
    ++number;
    // Only the parsed copy loses the carriage return. The checksum still runs over the raw bytes,
    // so converting the line endings of a version 2 file makes it fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trailerSeen) {
      if (line.empty()) continue;
      fail("text after the trailer");
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(part);
    if (!headerSeen) {
      if (parts.size() != 2 || parts[0] != kMagic) fail(std::string("expected the header \"") + kMagic + " 2\"");
      if (parts[1] != kVersion && parts[1] != kVersionWithoutTrailer) fail("unsupported version " + parts[1]);
      withTrailer = parts[1] == kVersion;
      headerSeen = true;
      continue;
    }
    if (withTrailer && !parts.empty() && parts[0] == kTrailer) {
      uint64_t checksum = 0;
      // The count is compared as text, so "01" does not match one variable.
      if (parts.size() != 3 || parts[1] != std::to_string(out.size()) || !ParseHex(parts[2], 8, &checksum)) {
        fail("the trailer does not match the " + std::to_string(out.size()) + " variables before it");
      }
      // Comments and blank lines count as well, so editing even a comment by hand invalidates the
      // trailer.
      if (checksum != Crc32(content.substr(0, lineStart))) fail("the checksum does not match the content");
      trailerSeen = true;
      continue;
    }
    if (parts.size() != 4) fail("expected four fields: name GUID attributes data");
    Variable v;
    if (!NameFromText(parts[0], &v.name)) fail("bad variable name \"" + parts[0] + "\"");
    if (!GuidFromText(parts[1], &v.guid)) fail("bad GUID \"" + parts[1] + "\"");
    uint64_t attributes = 0;
    if (parts[2].size() != 10 || parts[2].compare(0, 2, "0x") != 0 || !ParseHex(parts[2].substr(2), 8, &attributes)) {
      fail("bad attributes \"" + parts[2] + "\" (expected 0x and eight hex digits)");
    }
    v.attributes = static_cast<UINT32>(attributes);
    if ((v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0 || (v.attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
      fail("attributes " + parts[2] + " are not those of a non-volatile variable");
    }
    if (!HexToBytes(parts[3], &v.data) || v.data.empty()) fail("bad data (expected an even count of hex digits)");
    for (const auto &other : out) {
      if (other.name == v.name && GuidEquals(other.guid, v.guid)) fail("variable " + parts[0] + " appears twice");
    }
    out.push_back(std::move(v));
  }
  if (!headerSeen) throw NvFileError("NV file " + path + ": empty, the header is missing");
  if (withTrailer && !trailerSeen) {
    throw NvFileError("NV file " + path + ": cut short, the trailer (\"end\", the count and the checksum) is missing");
  }
  // Set only after the whole file has been accepted; a version 1 file reports true.
  if (outdated != nullptr) *outdated = !withTrailer;
  return out;
}

namespace {

// Why a file at Path (or a new one there) may not be written, or empty.
// The mode bits decide, not only access(): the superuser may write any file,
// yet a file or folder marked read-only is one its owner means to keep.
std::string ReadOnlyReason(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + " is a folder, not a file";
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
      char mode[16];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      return path + " is read-only (mode " + mode + ")";
    }
  }
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  // The folder matters even for an existing file, since the temporary is created there and renamed
  // within it.
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(folder.c_str(), W_OK) != 0)) {
    return "cannot write " + path + ": its folder " + folder + " is read-only";
  }
  return {};
}

}  // namespace

bool WriteFileAtomically(const std::string &path, const std::string &content, std::string *error) {
  std::string readOnly = ReadOnlyReason(path);
  if (!readOnly.empty()) {
    *error = readOnly;
    return false;
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const std::string temporary = path + ".tmp";
  // Lying in the same folder lets the rename replace the target in one step. Truncation discards
  // whatever an earlier writer left.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  // One write may take only part of the content, so the loop continues from the bytes already
  // accepted and retries after a signal.
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot write " + temporary + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // The new file keeps the mode of the one it replaces.
  if ((exists && ::fchmod(fd, st.st_mode & 07777) != 0) || ::fsync(fd) != 0) {
    *error = "cannot flush " + temporary + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  // Closing can still report a write error, so it is checked before the old file is replaced.
  if (::close(fd) != 0) {
    *error = "cannot flush " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself is made durable with the folder.
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A failure here is not reported, because the new content is already in place under its final
  // name.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool SaveNvFile(const std::string &path, const std::vector<Variable> &variables, std::string *error) {
  std::ostringstream text;
  text << kMagic << ' ' << kVersion << "\n# name GUID attributes data\n";
  // Counts the lines written, not the variables given: with three given and one volatile, the
  // trailer says 2, which is what the loader will have collected.
  size_t count = 0;
  for (const auto &v : variables) {
    if ((v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) continue;
    char attributes[16];
    std::snprintf(attributes, sizeof(attributes), "0x%08X", v.attributes);
    text << NameToText(v.name) << ' ' << GuidToText(v.guid) << ' ' << attributes << ' ';
    static const char kHex[] = "0123456789abcdef";
    for (UINT8 b : v.data) text << kHex[b >> 4] << kHex[b & 15];
    text << '\n';
    ++count;
  }
  std::string content = text.str();
  char trailer[48];
  // The checksum is taken before the trailer is appended, matching the prefix the loader checks.
  std::snprintf(trailer, sizeof trailer, "%s %zu %08x\n", kTrailer, count, Crc32(content));
  content += trailer;
  return WriteFileAtomically(path, content, error);
}

}  // namespace host
