// Fuzz target: what drivers hand the host HII platform. The first byte picks
// the parser: configuration text (BlockToConfig, ConfigToBlock), a string
// package, a package list, or a forms package whose conditions are then
// evaluated. Every input must parse or be refused without reading outside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_database.h"
#include "platform/host/hii/ifr_formset.h"
#include "platform/host/hii/string_package.h"

namespace {

struct NoValues : host::ExpressionContext {
  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &v) const override {
    v = id & 3;
    return (id & 4) == 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 4;
  std::vector<UINT8> bytes(data + 1, data + size);
  switch (kind) {
    case 0: {
      std::u16string text;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<CHAR16>(bytes[i] | (bytes[i + 1] << 8)));
      UINT8 block[16] = {};
      size_t blockSize = sizeof block, progress = 0;
      host::ConfigToBlockBytes(text, block, blockSize, progress);
      if (progress > text.size()) __builtin_trap();
      std::u16string config;
      host::BlockToConfigText(text, block, sizeof block, config, progress);
      if (progress > text.size()) __builtin_trap();
      break;
    }
    case 1: {
      if (bytes.size() < 4) return 0;
      UINT32 word = static_cast<UINT32>(bytes.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24);
      std::memcpy(bytes.data(), &word, 4);  // a package's own length is checked before anything else
      host::StringPackageModel m;
      if (host::ParseStringPackage(bytes.data(), bytes.size(), m) == EFI_SUCCESS) {
        std::vector<UINT8> again = host::BuildStringPackage(m);
        host::StringPackageModel m2;
        if (host::ParseStringPackage(again.data(), again.size(), m2) != EFI_SUCCESS) __builtin_trap();
      }
      break;
    }
    case 2: {
      if (bytes.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return 0;
      UINT32 n = static_cast<UINT32>(bytes.size());
      std::memcpy(bytes.data() + 16, &n, 4);  // the list's own length is trusted by NewPackageList
      std::vector<std::vector<UINT8>> packages;
      host::SplitPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data()), packages);
      break;
    }
    default: {
      std::vector<host::IfrFormset> sets;
      host::ParseFormsPackage(bytes.data(), bytes.size(), sets);
      NoValues values;
      for (const auto &fs : sets) {
        for (const auto &c : fs.ConditionStore) {
          UINT64 r = 0;
          host::EvaluateExpression(c->Expression, values, r);
        }
      }
      break;
    }
  }
  return 0;
}
