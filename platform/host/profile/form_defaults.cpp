// Parses outside input (IFR of forms packages): every opcode is checked to
// lie inside its package, and every default to lie inside its varstore.
#include "platform/host/profile/form_defaults.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/components/setup_defaults/ifr_value.h"
#include "uefi/hii/ifr.h"
#include "uefi/hii/package.h"

namespace host {
namespace {

constexpr uint32_t kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct Store {
  std::u16string name;
  EFI_GUID guid{};
  std::vector<uint8_t> data;
};

// A question in whose scope option and default opcodes apply.
struct Question {
  uint8_t opcode = 0;
  uint16_t varStoreId = 0;
  uint16_t offset = 0;
  size_t width = 0;        // storage width of one value
  size_t containers = 0;   // ordered list: values that fit
  size_t placed = 0;       // ordered list: values written so far
  size_t depth = 0;        // scope depth of the question opcode
};

class Walker {
 public:
  explicit Walker(std::vector<Store> &stores) : stores_(stores) {}

  void Walk(const uint8_t *ifr, size_t size) {
    ids_.clear();
    questions_.clear();
    size_t depth = 0;
    for (size_t pos = 0; pos + 2 <= size;) {
      uint8_t opcode = ifr[pos];
      size_t length = ifr[pos + 1] & 0x7F;
      bool scope = (ifr[pos + 1] & 0x80) != 0;
      if (length < 2 || pos + length > size) return;  // malformed: stop here
      Opcode(opcode, ifr + pos, length, depth);
      if (opcode == EFI_IFR_END_OP) {
        if (depth == 0) return;
        while (!questions_.empty() && questions_.back().depth == depth) questions_.pop_back();
        --depth;
      }
      if (scope) ++depth;
      pos += length;
    }
  }

 private:
  static uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

  Store *StoreOf(uint16_t varStoreId) {
    auto it = ids_.find(varStoreId);
    return it == ids_.end() ? nullptr : &stores_[it->second];
  }

  void Put(const Question &q, size_t at, const uint8_t *value, size_t width) {
    Store *store = StoreOf(q.varStoreId);
    if (store == nullptr || width == 0) return;
    if (at > store->data.size() || width > store->data.size() - at) return;
    std::memcpy(store->data.data() + at, value, width);
  }

  void Varstore(const uint8_t *op, size_t length) {
    // Header, GUID (16), VarStoreId (2), Size (2), ASCII name.
    if (length < 2 + 16 + 4 + 1) return;
    EFI_GUID guid;
    std::memcpy(&guid, op + 2, sizeof(guid));
    uint16_t id = U16(op + 18);
    uint16_t size = U16(op + 20);
    std::u16string name;
    size_t i = 22;
    for (; i < length && op[i] != 0; ++i) name.push_back(op[i]);
    if (i == length || name.empty()) return;  // no terminator inside the opcode
    for (size_t s = 0; s < stores_.size(); ++s) {
      if (stores_[s].name == name && GuidEquals(stores_[s].guid, guid)) {
        if (stores_[s].data.size() < size) stores_[s].data.resize(size, 0);
        ids_[id] = s;
        return;
      }
    }
    stores_.push_back({name, guid, std::vector<uint8_t>(size, 0)});
    ids_[id] = stores_.size() - 1;
  }

  void Opcode(uint8_t opcode, const uint8_t *op, size_t length, size_t depth) {
    // Question opcodes: header (2), prompt (2), help (2), question id (2),
    // varstore id (2), offset (2), question flags (1), then their own fields.
    constexpr size_t kQuestionEnd = 13;
    switch (opcode) {
      case EFI_IFR_VARSTORE_OP:
        Varstore(op, length);
        return;
      case EFI_IFR_CHECKBOX_OP: {
        if (length < kQuestionEnd + 1) return;
        Question q{opcode, U16(op + 8), U16(op + 10), 1, 0, 0, depth + 1};
        uint8_t value = (op[kQuestionEnd] & 0x01) ? 1 : 0;  // EFI_IFR_CHECKBOX_DEFAULT
        if (value) Put(q, q.offset, &value, 1);
        if (op[1] & 0x80) questions_.push_back(q);
        return;
      }
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP: {
        if (length < kQuestionEnd + 1) return;
        static const size_t kWidths[] = {1, 2, 4, 8};
        Question q{opcode, U16(op + 8), U16(op + 10), kWidths[op[kQuestionEnd] & 0x03], 0, 0, depth + 1};
        if (op[1] & 0x80) questions_.push_back(q);
        return;
      }
      case EFI_IFR_ORDERED_LIST_OP: {
        if (length < kQuestionEnd + 2) return;
        Question q{opcode, U16(op + 8), U16(op + 10), 0, op[kQuestionEnd], 0, depth + 1};
        if (op[1] & 0x80) questions_.push_back(q);
        return;
      }
      case EFI_IFR_STRING_OP:
      case EFI_IFR_PASSWORD_OP:
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP: {
        if (length < kQuestionEnd) return;
        // Only EFI_IFR_DEFAULT opcodes give these a default.
        Question q{opcode, U16(op + 8), U16(op + 10), 0, 0, 0, depth + 1};
        if (op[1] & 0x80) questions_.push_back(q);
        return;
      }
      case EFI_IFR_ONE_OF_OPTION_OP: {
        // Header, option string (2), flags (1), type (1), value.
        if (questions_.empty() || questions_.back().depth != depth || length < 6) return;
        Question &q = questions_.back();
        size_t width = platform::IfrValueWidth(op[5]);
        if (width == 0 || 6 + width > length) return;
        if (q.opcode == EFI_IFR_ORDERED_LIST_OP) {
          // The options' order is the list's default order.
          if (q.width == 0) q.width = width;
          if (width != q.width || q.placed >= q.containers) return;
          Put(q, q.offset + q.placed * width, op + 6, width);
          ++q.placed;
          return;
        }
        if (q.opcode == EFI_IFR_ONE_OF_OP && (op[4] & 0x10)) {  // EFI_IFR_OPTION_DEFAULT
          Put(q, q.offset, op + 6, width < q.width ? width : q.width);
        }
        return;
      }
      case EFI_IFR_DEFAULT_OP: {
        // Header, default id (2), type (1), value.
        if (questions_.empty() || questions_.back().depth != depth || length < 5) return;
        if (U16(op + 2) != 0) return;  // standard defaults only
        const Question &q = questions_.back();
        size_t width = platform::IfrValueWidth(op[4]);
        if (width == 0 || 5 + width > length) return;
        if (q.width != 0 && width > q.width) width = q.width;
        Put(q, q.offset, op + 5, width);
        return;
      }
      default:
        return;
    }
  }

  std::vector<Store> &stores_;
  std::map<uint16_t, size_t> ids_;  // varstore id -> store, per formset
  std::vector<Question> questions_;
};

}  // namespace

std::vector<ProfileVariable> FormVarstoreDefaults(const std::vector<FormsPackage> &packages) {
  std::vector<Store> stores;
  Walker walker(stores);
  for (const FormsPackage &p : packages) {
    if (p.bytes == nullptr || p.size < 4 || p.bytes[3] != EFI_HII_PACKAGE_FORMS) {
      throw ProfileError("profile: not a forms package");
    }
    size_t length = p.bytes[0] | (p.bytes[1] << 8) | (p.bytes[2] << 16);
    if (length < 4 || length > p.size) throw ProfileError("profile: forms package length out of range");
    walker.Walk(p.bytes + 4, length - 4);
  }
  std::vector<ProfileVariable> out;
  for (Store &s : stores) out.push_back({s.name, s.guid, kNonVolatile, std::move(s.data)});
  return out;
}

const std::vector<std::u16string> &DriverFlagVariables() {
  static const std::vector<std::u16string> kNames = {
      u"PlatformSupport", u"SetupMiscMemFlags",   u"SetupMemFlags", u"SecurtiyMemFlags",
      u"MudAndSysIdsDisplay", u"RestoreApplyDisplay", u"PwDisplay",     u"VoCpuFlags",
  };
  return kNames;
}

void AddFormDefaults(PlatformProfile &profile, const std::vector<FormsPackage> &packages) {
  for (ProfileVariable &v : FormVarstoreDefaults(packages)) {
    bool flag = false;
    for (const std::u16string &n : DriverFlagVariables()) flag |= GuidEquals(v.guid, kSetupVariableGuid) && v.name == n;
    if (flag || profile.FindVariable(v.name, v.guid) != nullptr) continue;
    profile.variables.push_back(std::move(v));
  }
}

}  // namespace host
