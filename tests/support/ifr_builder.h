// Builds IFR and package lists of foreign formsets, well formed or not.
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

// Question header fields after the opcode header: prompt, help, question id,
// varstore id, offset, question flags.
inline Bytes QuestionHeader(UINT16 id, UINT16 varstoreId, UINT16 offset) {
  Bytes b;
  AppendU16(b, 0);
  AppendU16(b, 0);
  AppendU16(b, id);
  AppendU16(b, varstoreId);
  AppendU16(b, offset);
  b.push_back(0);
  return b;
}

// A checkbox without scope; Flags bit 0 is the standard default.
inline Bytes Checkbox(UINT16 id, UINT16 varstoreId, UINT16 offset, UINT8 flags) {
  Bytes b = QuestionHeader(id, varstoreId, offset);
  b.push_back(flags);
  return Op(0x06, b);
}

// A one-of or numeric of one byte, opening a scope (close it with End()).
inline Bytes OneOf(UINT16 id, UINT16 varstoreId, UINT16 offset, bool numeric = false) {
  Bytes b = QuestionHeader(id, varstoreId, offset);
  Append(b, {0x00, 0, 0xFF, 1});  // size 1, minimum, maximum, step
  return Op(numeric ? 0x07 : 0x05, b, true);
}

inline Bytes OrderedList(UINT16 id, UINT16 varstoreId, UINT16 offset, UINT8 containers) {
  Bytes b = QuestionHeader(id, varstoreId, offset);
  Append(b, {containers, 0});
  return Op(0x23, b, true);
}

// A one-byte option; flags 0x10 marks the standard default.
inline Bytes Option(UINT8 value, UINT8 flags = 0) { return Op(0x09, {0, 0, flags, 0x00, value}); }

// A one-byte EFI_IFR_DEFAULT for default store DefaultId.
inline Bytes Default(UINT8 value, UINT16 defaultId = 0) {
  return Op(0x5B, {static_cast<UINT8>(defaultId), static_cast<UINT8>(defaultId >> 8), 0x00, value});
}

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
