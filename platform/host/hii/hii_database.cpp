// Host HII database. Parses outside input: see hii_database.h.
#include "platform/host/hii/hii_database.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {
namespace {

// Assembles the value byte by byte, low byte first, so it works at odd offsets inside a package
// and whatever the host's own byte order.
UINT32 Rd32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}
void Put32(UINT8 *p, UINT32 x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(x >> (8 * i));
}

// A package header is a 24-bit length followed by the type, so the type sits in byte 3. The
// package must hold at least 4 bytes, which SplitPackageList checks before storing one.
UINT8 TypeOf(const std::vector<UINT8> &pkg) { return pkg[3]; }

// Gives the place of a package type in an exported list, lowest first. Types not named here go
// last. BuildExport sorts by this rank with a stable sort, so equal ranks keep their order.
int ExportRank(UINT8 type) {
  switch (type) {
    case EFI_HII_PACKAGE_TYPE_GUID: return 0;
    case EFI_HII_PACKAGE_FORMS: return 1;
    case EFI_HII_PACKAGE_KEYBOARD_LAYOUT: return 2;
    case EFI_HII_PACKAGE_STRINGS: return 3;
    case EFI_HII_PACKAGE_FONTS: return 4;
    case EFI_HII_PACKAGE_IMAGES: return 5;
    case EFI_HII_PACKAGE_SIMPLE_FONTS: return 6;
    case EFI_HII_PACKAGE_DEVICE_PATH: return 7;
    case EFI_HII_PACKAGE_ANIMATIONS: return 8;
    default: return 9;
  }
}

// Compares whole tags without regard to case: "en-us" matches "en-US", but "en" does not. The
// casts to unsigned char are needed because tolower is undefined for negative char values.
bool SameLanguage(const std::string &a, const char *b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The GUID follows the 4-byte header, so a package needs 4 + 16 = 20 bytes before it can be
// compared; a shorter one simply does not match.
bool PackageGuidEquals(const std::vector<UINT8> &pkg, const EFI_GUID &guid) {
  return pkg.size() >= 20 && std::memcmp(pkg.data() + 4, &guid, 16) == 0;
}

}  // namespace

// Walks the nodes up to the end-entire node and returns the size with that node included. Returns
// 0 for null, for a node that runs past `limit`, and when no end node is found, so 0 means there
// is no usable path.
size_t DevicePathSize(const VOID *devicePath, size_t limit) {
  if (devicePath == nullptr) return 0;
  const UINT8 *p = static_cast<const UINT8 *>(devicePath);
  size_t pos = 0;
  while (pos + 4 <= limit) {
    size_t len = static_cast<size_t>(p[pos + 2] | (p[pos + 3] << 8));
    // A node is at least its own 4-byte header. Without this lower bound a length of 0 would keep
    // the loop on the same node forever.
    if (len < 4 || pos + len > limit) return 0;
    if (p[pos] == END_DEVICE_PATH_TYPE && p[pos + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) return pos + len;
    pos += len;
  }
  return 0;
}

EFI_STATUS SplitPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, std::vector<std::vector<UINT8>> &packages) {
  packages.clear();
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8 *base = reinterpret_cast<const UINT8 *>(list);
  size_t total = list->PackageLength;
  if (total < sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4) return EFI_INVALID_PARAMETER;
  for (size_t pos = sizeof(EFI_HII_PACKAGE_LIST_HEADER);;) {
    if (total - pos < 4) return EFI_INVALID_PARAMETER;
    UINT32 word = Rd32(base + pos);
    size_t len = word & 0x00FFFFFF;
    UINT8 type = static_cast<UINT8>(word >> 24);
    if (len < 4 || len > total - pos) return EFI_INVALID_PARAMETER;
    const UINT8 *pkg = base + pos;
    if (type == EFI_HII_PACKAGE_END) {
      // The end package closes the list exactly.
      if (len != 4 || pos + 4 != total) return EFI_INVALID_PARAMETER;
      return EFI_SUCCESS;
    }
    switch (type) {
      case EFI_HII_PACKAGE_FORMS:
        if (EFI_ERROR(CheckFormsPackage(pkg, len))) return EFI_INVALID_PARAMETER;
        break;
      case EFI_HII_PACKAGE_STRINGS:
        if (EFI_ERROR(CheckStringPackage(pkg, len))) return EFI_INVALID_PARAMETER;
        break;
      case EFI_HII_PACKAGE_TYPE_GUID:
        if (len < sizeof(EFI_HII_GUID_PACKAGE_HDR)) return EFI_INVALID_PARAMETER;
        break;
      case EFI_HII_PACKAGE_DEVICE_PATH:
        if (DevicePathSize(pkg + 4, len - 4) != len - 4) return EFI_INVALID_PARAMETER;
        break;
      default: break;
    }
    packages.emplace_back(pkg, pkg + len);
    pos += len;
  }
}

EFI_STATUS HiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driverHandle,
                                       std::vector<UINT8> devicePath, EFI_HII_HANDLE *handle) {
  if (list == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  auto record = std::make_unique<PackageListRecord>();
  if (EFI_STATUS s = SplitPackageList(list, record->Packages); EFI_ERROR(s)) return s;
  // One list per GUID, as firmware keeps them.
  for (const auto &kept : lists_) {
    if (std::memcmp(&kept->Guid, &list->PackageListGuid, sizeof(EFI_GUID)) == 0) return EFI_INVALID_PARAMETER;
  }
  record->Guid = list->PackageListGuid;
  record->DriverHandle = driverHandle;
  bool hasPathPackage = std::any_of(record->Packages.begin(), record->Packages.end(),
                                    [](const auto &p) { return TypeOf(p) == EFI_HII_PACKAGE_DEVICE_PATH; });
  if (!hasPathPackage) record->DevicePath = std::move(devicePath);
  nextHandle_ += 0x10;
  record->Handle = reinterpret_cast<EFI_HII_HANDLE>(nextHandle_);
  *handle = record->Handle;
  lists_.push_back(std::move(record));
  return EFI_SUCCESS;
}

// Destroys the record, so pointers obtained from Find and references from StringModels or
// ExportBytes for this handle must not be used afterwards.
EFI_STATUS HiiDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  for (auto it = lists_.begin(); it != lists_.end(); ++it) {
    if ((*it)->Handle == handle) {
      lists_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HiiDatabase::UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list) {
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  PackageListRecord *record = FindMutable(handle);
  if (record == nullptr) return EFI_NOT_FOUND;
  WriteStaleStringPackages(*record);
  std::vector<std::vector<UINT8>> incoming;
  if (EFI_STATUS s = SplitPackageList(list, incoming); EFI_ERROR(s)) return s;
  auto replaced = [&](const std::vector<UINT8> &old) {
    for (const auto &p : incoming) {
      if (TypeOf(p) != TypeOf(old)) continue;
      if (TypeOf(p) != EFI_HII_PACKAGE_TYPE_GUID ||
          (old.size() >= 20 && std::memcmp(p.data() + 4, old.data() + 4, 16) == 0)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::vector<UINT8>> kept;
  for (auto &p : record->Packages) {
    if (!replaced(p)) kept.push_back(std::move(p));
  }
  for (auto &p : incoming) kept.push_back(std::move(p));
  record->Packages = std::move(kept);
  record->Changed();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::ListPackageLists(UINT8 packageType, const EFI_GUID *packageGuid, UINTN *bufferLength,
                                         EFI_HII_HANDLE *handles) const {
  if (bufferLength == nullptr || (handles == nullptr && *bufferLength != 0)) return EFI_INVALID_PARAMETER;
  // A GUID must be given for the GUID package type and for no other. The match below relies on
  // this: a null `packageGuid` means the type alone decides.
  if ((packageType == EFI_HII_PACKAGE_TYPE_GUID) != (packageGuid != nullptr)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (const auto &r : lists_) {
    bool match = packageType == EFI_HII_PACKAGE_TYPE_ALL;
    for (const auto &p : r->Packages) {
      if (TypeOf(p) == packageType && (packageGuid == nullptr || PackageGuidEquals(p, *packageGuid))) match = true;
    }
    // A path kept in the record instead of in a package still counts, because the export of such a
    // list contains a device path package.
    if (packageType == EFI_HII_PACKAGE_DEVICE_PATH && !r->DevicePath.empty()) match = true;
    if (match) found.push_back(r->Handle);
  }
  if (found.empty()) return EFI_NOT_FOUND;
  // Lengths are in bytes, so three handles need 24 on a 64-bit build. At least one was found, so a
  // null `handles` with length 0 ends in EFI_BUFFER_TOO_SMALL and never reaches the copy.
  UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  if (*bufferLength < needed) {
    *bufferLength = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(handles, found.data(), needed);
  *bufferLength = needed;
  return EFI_SUCCESS;
}

namespace {

// As firmware keeps them, every string package of a list accounts for the
// list's highest string id: one whose last id is lower carries a SKIP2
// block over the missing ids before its END block. `models` are the parsed
// string packages and `index` their places in `packages`.
std::vector<std::vector<UINT8>> PaddedStringPackages(const std::vector<std::vector<UINT8>> &packages,
                                                     const std::vector<StringPackageModel> &models,
                                                     const std::vector<size_t> &index) {
  EFI_STRING_ID highest = 0;
  for (const StringPackageModel &m : models) highest = std::max(highest, m.LastId);
  // The result runs parallel to `packages`; an entry left empty means that package is used as it
  // is.
  std::vector<std::vector<UINT8>> out(packages.size());
  for (size_t k = 0; k < models.size(); ++k) {
    const StringPackageModel &m = models[k];
    const std::vector<UINT8> &package = packages[index[k]];
    // An EndOffset of 0 gives no place to insert before, and a package already at the highest id
    // needs no block.
    if (m.EndOffset == 0 || m.LastId >= highest) continue;
    // With a highest id of 0x0120 and a last id of 0x001E, 0x0102 ids are missing, and the block
    // carries the count low byte first: 02 01.
    const UINT16 missing = static_cast<UINT16>(highest - m.LastId);
    std::vector<UINT8> padded(package.begin(), package.begin() + m.EndOffset);
    padded.insert(padded.end(), {EFI_HII_SIBT_SKIP2, static_cast<UINT8>(missing), static_cast<UINT8>(missing >> 8)});
    padded.insert(padded.end(), package.begin() + m.EndOffset, package.end());
    // The block makes the package 3 bytes longer, so the length in its header has to be rewritten,
    // together with the type that shares the word.
    Put32(padded.data(), static_cast<UINT32>(padded.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24));
    out[index[k]] = std::move(padded);
  }
  return out;
}

}  // namespace

const std::vector<UINT8> &HiiDatabase::ExportBytes(const PackageListRecord &record) const {
  if (!record.ExportCache) {
    WriteStaleStringPackages(record);
    record.ExportCache = std::make_shared<const std::vector<UINT8>>(BuildExport(record));
  }
  return *record.ExportCache;
}

void HiiDatabase::WriteStaleStringPackages(const PackageListRecord &record) const {
  if (!record.StringCache) return;
  // Every record is owned, non-const, by lists_; the package bytes change
  // only in form here (they catch up with the models).
  PackageListRecord &owned = const_cast<PackageListRecord &>(record);
  std::vector<StringPackageModel> &models = *record.StringCache;
  for (size_t k = 0; k < models.size(); ++k) {
    if (!record.StringCacheStale[k]) continue;
    std::vector<UINT8> &package = owned.Packages[record.StringCacheIndex[k]];
    package = BuildStringPackage(models[k]);
    models[k].EndOffset = package.size() - 1;  // the END block closes the rebuilt package
    record.StringCacheStale[k] = false;
  }
}

std::vector<UINT8> HiiDatabase::BuildExport(const PackageListRecord &record) const {
  const std::vector<std::vector<UINT8>> padded =
      PaddedStringPackages(record.Packages, StringModels(record), record.StringCacheIndex);
  std::vector<const std::vector<UINT8> *> order;
  for (size_t i = 0; i < record.Packages.size(); ++i) {
    order.push_back(padded[i].empty() ? &record.Packages[i] : &padded[i]);
  }
  std::vector<UINT8> pathPackage;
  if (!record.DevicePath.empty()) {
    pathPackage.assign(4, 0);
    Put32(pathPackage.data(),
          static_cast<UINT32>(4 + record.DevicePath.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_DEVICE_PATH) << 24));
    pathPackage.insert(pathPackage.end(), record.DevicePath.begin(), record.DevicePath.end());
    order.push_back(&pathPackage);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto *a, const auto *b) { return ExportRank(TypeOf(*a)) < ExportRank(TypeOf(*b)); });
  std::vector<UINT8> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  std::memcpy(out.data(), &record.Guid, sizeof(EFI_GUID));
  for (const auto *p : order) out.insert(out.end(), p->begin(), p->end());
  const UINT8 end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
  out.insert(out.end(), end, end + 4);
  Put32(out.data() + 16, static_cast<UINT32>(out.size()));
  return out;
}

EFI_STATUS HiiDatabase::ExportPackageLists(EFI_HII_HANDLE handle, UINTN *bufferSize,
                                           EFI_HII_PACKAGE_LIST_HEADER *buffer) const {
  if (bufferSize == nullptr || (buffer == nullptr && *bufferSize != 0)) return EFI_INVALID_PARAMETER;
  std::vector<UINT8> all;  // every list, when no handle is given
  if (handle == nullptr) {
    for (const auto &r : lists_) {
      const std::vector<UINT8> &one = ExportBytes(*r);
      all.insert(all.end(), one.begin(), one.end());
    }
  }
  const PackageListRecord *r = handle != nullptr ? Find(handle) : nullptr;
  if (handle != nullptr && r == nullptr) return EFI_NOT_FOUND;
  const std::vector<UINT8> &bytes = r != nullptr ? ExportBytes(*r) : all;
  if (*bufferSize < bytes.size()) {
    // As firmware does, a buffer that holds a list header gets the first
    // list's header (GUID and length) even though the list does not fit.
    if (*bufferSize >= sizeof(EFI_HII_PACKAGE_LIST_HEADER) && bytes.size() >= sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
      std::memcpy(buffer, bytes.data(), sizeof(EFI_HII_PACKAGE_LIST_HEADER));
    }
    *bufferSize = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  *bufferSize = bytes.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driverHandle) const {
  if (driverHandle == nullptr) return EFI_INVALID_PARAMETER;
  const PackageListRecord *r = Find(handle);
  // An unknown handle is EFI_INVALID_PARAMETER here, unlike the EFI_NOT_FOUND of the other calls
  // that take a handle.
  if (r == nullptr) return EFI_INVALID_PARAMETER;
  *driverHandle = r->DriverHandle;
  return EFI_SUCCESS;
}

// The vector holds owning pointers, so a record found here stays where it is when lists are added,
// until it is removed itself.
const PackageListRecord *HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  for (const auto &r : lists_) {
    if (r->Handle == handle) return r.get();
  }
  return nullptr;
}

PackageListRecord *HiiDatabase::FindMutable(EFI_HII_HANDLE handle) {
  return const_cast<PackageListRecord *>(Find(handle));
}

const std::vector<StringPackageModel> &HiiDatabase::StringModels(const PackageListRecord &record) const {
  if (!record.StringCache) {
    auto models = std::make_shared<std::vector<StringPackageModel>>();
    record.StringCacheIndex.clear();
    for (size_t i = 0; i < record.Packages.size(); ++i) {
      const auto &p = record.Packages[i];
      if (TypeOf(p) != EFI_HII_PACKAGE_STRINGS) continue;
      StringPackageModel m;
      if (EFI_ERROR(ParseStringPackage(p.data(), p.size(), m))) continue;
      models->push_back(std::move(m));
      record.StringCacheIndex.push_back(i);
    }
    record.StringCacheStale.assign(models->size(), false);
    record.StringCache = std::move(models);
    record.LanguageList.clear();
    for (const std::string &l : Languages(record)) {
      if (!record.LanguageList.empty()) record.LanguageList.push_back(';');
      record.LanguageList += l;
    }
  }
  return *record.StringCache;
}

std::vector<std::string> HiiDatabase::Languages(const PackageListRecord &record) const {
  std::vector<std::string> out;
  for (const StringPackageModel &m : StringModels(record)) {
    if (std::find(out.begin(), out.end(), m.Language) == out.end()) out.push_back(m.Language);
  }
  return out;
}

// Only the first package of the language is searched: an id it lacks is a miss even if a later
// package of that language has it. `text` is left alone on a miss.
bool HiiDatabase::LookUpString(const PackageListRecord &record, const std::string &language, EFI_STRING_ID id,
                               std::u16string &text) const {
  for (const StringPackageModel &m : StringModels(record)) {
    if (!SameLanguage(m.Language, language.c_str())) continue;
    auto it = m.Strings.find(id);
    if (it == m.Strings.end()) return false;
    text = it->second.Text;
    return true;
  }
  return false;
}

EFI_STATUS HiiDatabase::GetString(const CHAR8 *language, EFI_HII_HANDLE handle, EFI_STRING_ID id, CHAR16 *string,
                                  UINTN *stringSize) const {
  if (language == nullptr || stringSize == nullptr || (string == nullptr && *stringSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  const PackageListRecord *r = Find(handle);
  if (r == nullptr) return EFI_NOT_FOUND;
  if (id == 0) return EFI_INVALID_PARAMETER;
  const StringEntry *entry = nullptr;
  bool languageFound = false;
  bool elsewhere = false;  // some package of the list carries the id
  // Runs through all packages even after the language is found, because the error for a missing id
  // depends on whether any other package carries it. The text itself comes from the first package
  // of the language.
  for (const StringPackageModel &m : StringModels(*r)) {
    auto it = m.Strings.find(id);
    if (it != m.Strings.end()) elsewhere = true;
    if (!languageFound && SameLanguage(m.Language, language)) {
      languageFound = true;
      if (it != m.Strings.end()) entry = &it->second;
    }
  }
  // As firmware answers: an id the language lacks is EFI_INVALID_LANGUAGE
  // when another language carries it, else EFI_NOT_FOUND.
  if (entry == nullptr) return elsewhere ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
  // The size is in bytes and includes the terminator: "Boot" needs (4 + 1) * 2 = 10.
  UINTN needed = (entry->Text.size() + 1) * sizeof(CHAR16);
  if (*stringSize < needed) {
    *stringSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(string, entry->Text.c_str(), needed);
  *stringSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8 *language,
                                  const CHAR16 *string) {
  if (language == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  PackageListRecord *r = FindMutable(handle);
  if (r == nullptr) return EFI_NOT_FOUND;
  // The first package of the language takes the text: one string of its
  // parsed model changes, and the package is marked to be built again.
  StringModels(*r);
  std::vector<StringPackageModel> &models = *r->StringCache;
  for (size_t k = 0; k < models.size(); ++k) {
    StringPackageModel &m = models[k];
    if (!SameLanguage(m.Language, language)) continue;
    if (id == 0 || id > m.LastId) return EFI_NOT_FOUND;
    m.Strings[id].Text.assign(string, std::char_traits<CHAR16>::length(string));
    r->StringCacheStale[k] = true;
    r->ExportCache.reset();
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HiiDatabase::NewString(EFI_HII_HANDLE handle, EFI_STRING_ID *id, const CHAR8 *language,
                                  const CHAR16 *string) {
  if (id == nullptr || language == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  PackageListRecord *r = FindMutable(handle);
  if (r == nullptr) return EFI_NOT_FOUND;
  StringModels(*r);
  std::vector<StringPackageModel> &models = *r->StringCache;
  UINT32 last = 0;
  for (const StringPackageModel &m : models) last = std::max<UINT32>(last, m.LastId);
  if (last >= 0xFFFF) return EFI_OUT_OF_RESOURCES;
  EFI_STRING_ID newId = static_cast<EFI_STRING_ID>(last + 1);
  // Firmware hands out the id but adds nothing for a language the list
  // does not carry.
  *id = newId;
  bool carried = std::any_of(models.begin(), models.end(),
                             [&](const StringPackageModel &m) { return SameLanguage(m.Language, language); });
  if (!carried) return EFI_INVALID_PARAMETER;
  StringEntry entry{std::u16string(string, std::char_traits<CHAR16>::length(string))};
  bool placed = false;
  for (size_t k = 0; k < models.size(); ++k) {
    StringPackageModel &m = models[k];
    // The id is taken in every language: the named one gets the text, the
    // others an empty string, as firmware does.
    if (!placed && SameLanguage(m.Language, language)) {
      m.Strings[newId] = entry;
      placed = true;
    } else {
      m.Strings[newId] = StringEntry{};
    }
    m.LastId = newId;
    r->StringCacheStale[k] = true;
  }
  r->ExportCache.reset();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetLanguages(EFI_HII_HANDLE handle, CHAR8 *languages, UINTN *languagesSize) const {
  if (languagesSize == nullptr || (languages == nullptr && *languagesSize != 0)) return EFI_INVALID_PARAMETER;
  const PackageListRecord *r = Find(handle);
  if (r == nullptr) return EFI_NOT_FOUND;
  StringModels(*r);
  const std::string &list = r->LanguageList;
  UINTN needed = list.size() + 1;
  if (*languagesSize < needed) {
    *languagesSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(languages, list.c_str(), needed);
  *languagesSize = needed;
  return EFI_SUCCESS;
}

// Parses the forms packages anew on each call, in list order, and the caller owns the result;
// later changes to the list do not show in it.
std::vector<IfrFormset> HiiDatabase::Formsets(const PackageListRecord &record) const {
  std::vector<IfrFormset> out;
  for (const auto &p : record.Packages) {
    if (TypeOf(p) == EFI_HII_PACKAGE_FORMS) ParseFormsPackage(p.data(), p.size(), out);
  }
  return out;
}

}  // namespace host
