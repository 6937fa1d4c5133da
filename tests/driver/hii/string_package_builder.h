// Builds small string package arrays for tests: per language, a list of
// (id, text) pairs in id order; ids left out are skipped.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "uefi/base.h"

struct TestLanguage {
  std::string Tag;
  std::vector<std::pair<UINT16, std::u16string>> Strings;  // ascending ids
};

// A package array: u32 total length, then one string package per language.
inline std::vector<UINT8> BuildStringPackageArray(const std::vector<TestLanguage> &languages) {
  std::vector<UINT8> array(4, 0);
  auto put16 = [](std::vector<UINT8> &v, UINT16 x) {
    v.push_back(static_cast<UINT8>(x));
    v.push_back(static_cast<UINT8>(x >> 8));
  };
  auto put32 = [](std::vector<UINT8> &v, size_t at, UINT32 x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<UINT8>(x >> (8 * i));
  };
  for (const TestLanguage &language : languages) {
    std::vector<UINT8> package(46, 0);
    for (char c : language.Tag) package.push_back(static_cast<UINT8>(c));
    package.push_back(0);
    UINT32 headerSize = static_cast<UINT32>(package.size());
    put32(package, 4, headerSize);
    put32(package, 8, headerSize);
    package[44] = 1;  // LanguageName: string id 1
    UINT16 next = 1;
    for (const auto &[id, text] : language.Strings) {
      if (id > next) {
        package.push_back(0x21);  // SKIP2
        put16(package, static_cast<UINT16>(id - next));
      }
      package.push_back(0x14);  // STRING_UCS2
      for (char16_t c : text) put16(package, c);
      put16(package, 0);
      next = static_cast<UINT16>(id + 1);
    }
    package.push_back(0x00);  // END
    put32(package, 0, static_cast<UINT32>(package.size()) | (UINT32{0x04} << 24));
    array.insert(array.end(), package.begin(), package.end());
  }
  put32(array, 0, static_cast<UINT32>(array.size()));
  return array;
}
