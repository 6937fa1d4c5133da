// Builds package lists of foreign formsets, well formed or not, for the
// enumeration tests.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "uefi/base.h"

namespace ifr_builder {

using Bytes = std::vector<UINT8>;

inline void Append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }
inline void AppendGuid(Bytes &to, const EFI_GUID &guid) {
  const UINT8 *g = reinterpret_cast<const UINT8 *>(&guid);
  to.insert(to.end(), g, g + sizeof(EFI_GUID));
}
inline void AppendU16(Bytes &to, UINT16 v) { Append(to, {static_cast<UINT8>(v), static_cast<UINT8>(v >> 8)}); }
inline void AppendU32(Bytes &to, UINT32 v) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<UINT8>(v >> (8 * i)));
}

// An opcode: code, length (with the scope bit), body.
inline Bytes Op(UINT8 code, const Bytes &body, bool scope = false) {
  Bytes op = {code, static_cast<UINT8>((2 + body.size()) | (scope ? 0x80 : 0))};
  Append(op, body);
  return op;
}

inline Bytes FormSet(const EFI_GUID &guid) {
  Bytes body;
  AppendGuid(body, guid);
  Append(body, {0, 0, 0, 0, 0});  // title, help, flags (no class GUIDs)
  return Op(0x0E, body, true);
}

inline Bytes Varstore(const EFI_GUID &guid, UINT16 id, UINT16 size, const std::string &name, bool terminated = true) {
  Bytes body;
  AppendGuid(body, guid);
  AppendU16(body, id);
  AppendU16(body, size);
  body.insert(body.end(), name.begin(), name.end());
  if (terminated) body.push_back(0);
  return Op(0x24, body);
}

inline Bytes VarstoreEfi(const EFI_GUID &guid, UINT16 id, UINT16 size, const std::string &name) {
  Bytes body;
  AppendU16(body, id);
  AppendGuid(body, guid);
  AppendU32(body, 7);
  AppendU16(body, size);
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  return Op(0x26, body);
}

inline Bytes End() { return Op(0x29, {}); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) Append(out, p);
  return out;
}

// A package: header (length with the header, type) and body.
inline Bytes Package(UINT8 type, const Bytes &body) {
  Bytes p;
  AppendU32(p, static_cast<UINT32>((body.size() + 4) | (UINT32{type} << 24)));
  Append(p, body);
  return p;
}
inline Bytes FormsPackage(const Bytes &ifr) { return Package(0x02, ifr); }

// A package list: GUID, PackageLength, the packages and the end package.
inline Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages) {
  Bytes body;
  for (const Bytes &p : packages) Append(body, p);
  Append(body, {0x04, 0x00, 0x00, 0xDF});
  Bytes list;
  AppendGuid(list, guid);
  AppendU32(list, static_cast<UINT32>(body.size() + 20));
  Append(list, body);
  return list;
}

}  // namespace ifr_builder
