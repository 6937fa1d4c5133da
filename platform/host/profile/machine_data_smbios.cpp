#include "platform/host/profile/machine_data_smbios.h"

#include <string>

#include "platform/components/smm/factory_variables.h"

namespace host {
namespace {

constexpr size_t kMudSize = 390;

struct MudString {
  uint8_t type;
  size_t offset;       // of the string number in the structure (header included)
  size_t fieldOffset;  // byte offset of the field in VO_MUD
  size_t fieldChars;   // characters of the field's slot
};

constexpr MudString kMudStrings[] = {
    {1, 0x05, 292, 41},  // Product Name
    {1, 0x07, 0, 33},    // Serial Number
    {1, 0x19, 66, 49},   // SKU Number
    {1, 0x1A, 164, 49},  // Family
    {2, 0x07, 262, 15},  // Serial Number of the board: the system board CT number
};

std::string FieldText(const std::vector<uint8_t> &mud, size_t offset, size_t chars) {
  std::string text;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = static_cast<char16_t>(mud[offset + 2 * i] | (mud[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return text;
}

void SetString(SmbiosRecord &record, size_t offset, const std::string &text) {
  size_t at = offset - 4;  // the formatted area follows the 4-byte header
  if (at >= record.formatted.size()) return;
  uint8_t &number = record.formatted[at];
  if (text.empty()) {
    number = 0;  // the set cannot hold an empty string; an unused one may stay
  } else if (number != 0 && number <= record.strings.size()) {
    record.strings[number - 1] = text;
  } else if (record.strings.size() < 255) {
    record.strings.push_back(text);
    number = static_cast<uint8_t>(record.strings.size());
  }
}

}  // namespace

std::vector<SmbiosRecord> WithMachineData(std::vector<SmbiosRecord> records, EFI_RUNTIME_SERVICES *runtime) {
  if (runtime == nullptr) return records;
  std::vector<uint8_t> mud(kMudSize, 0);
  UINTN size = mud.size();
  UINT32 attributes = 0;
  if (runtime->GetVariable(u"VO_MUD", &platform::kFactoryVariableGuid, &attributes, &size, mud.data()) !=
          EFI_SUCCESS ||
      size != kMudSize) {
    return records;
  }
  for (SmbiosRecord &record : records) {
    for (const MudString &s : kMudStrings) {
      if (record.type == s.type) SetString(record, s.offset, FieldText(mud, s.fieldOffset, s.fieldChars));
    }
  }
  return records;
}

}  // namespace host
