// Byte builders for the HII tests: IFR opcodes, string packages and package
// lists, written out field by field so each test shows the bytes it feeds.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "uefi/hii/ifr.h"
#include "uefi/hii/package.h"

namespace hii_test {

using Bytes = std::vector<UINT8>;

// Low byte first, as UEFI data is laid out: 0x1234 becomes 34 12.
inline void Put16(Bytes &b, UINT16 v) {
  b.push_back(static_cast<UINT8>(v));
  b.push_back(static_cast<UINT8>(v >> 8));
}
inline void Put32(Bytes &b, UINT32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<UINT8>(v >> (8 * i)));
}
// Writes the low n bytes of v and silently drops the rest. n must not exceed 8, since a shift by
// 64 or more is undefined.
inline void PutN(Bytes &b, UINT64 v, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<UINT8>(v >> (8 * i)));
}
// Copies the GUID as it lies in memory, so its integer fields come out in the byte order of the
// host; this matches the little-endian layout on the machines UEFI targets.
inline void PutGuid(Bytes &b, const EFI_GUID &g) {
  const UINT8 *p = reinterpret_cast<const UINT8 *>(&g);
  b.insert(b.end(), p, p + 16);
}
inline void PutUcs2(Bytes &b, const std::u16string &s) {
  for (CHAR16 c : s) Put16(b, c);
  Put16(b, 0);
}

// IFR opcodes. Each call appends one opcode; `scope` sets the scope bit.
class Ifr {
 public:
  // The bare opcode stream; Package() adds the package header.
  Bytes bytes;

  // The second byte holds the length in its low 7 bits, counting the two header bytes, and the
  // scope flag in bit 7. A form has a 4-byte body, so it gets 6 | 0x80 = 0x86. A body over 125
  // bytes would spill into the scope bit, and nothing here checks for that. Each opcode written
  // with scope needs a matching End().
  Ifr &Op(UINT8 code, const Bytes &body, bool scope = false) {
    bytes.push_back(code);
    bytes.push_back(static_cast<UINT8>((2 + body.size()) | (scope ? 0x80 : 0)));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  // The zero help id and zero flags mean that no class GUIDs follow, so the opcode stays at 23
  // bytes.
  Ifr &FormSet(const EFI_GUID &guid, EFI_STRING_ID title) {
    Bytes b;
    PutGuid(b, guid);
    Put16(b, title);
    Put16(b, 0);
    b.push_back(0);
    return Op(EFI_IFR_FORM_SET_OP, b, true);
  }
  Ifr &DefaultStore(EFI_STRING_ID name, EFI_DEFAULT_ID id) {
    Bytes b;
    Put16(b, name);
    Put16(b, id);
    return Op(EFI_IFR_DEFAULTSTORE_OP, b);
  }
  Ifr &Varstore(const EFI_GUID &guid, EFI_VARSTORE_ID id, UINT16 size, const std::string &name) {
    Bytes b;
    PutGuid(b, guid);
    Put16(b, id);
    Put16(b, size);
    // The name is 8-bit text with a terminator, unlike the UCS-2 strings elsewhere, and it makes
    // the opcode's length vary.
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    return Op(EFI_IFR_VARSTORE_OP, b);
  }
  Ifr &GuidClass(UINT8 ext, UINT16 value) {
    Bytes b;
    PutGuid(b, EFI_IFR_TIANO_GUID);
    b.push_back(ext);
    Put16(b, value);
    return Op(EFI_IFR_GUID_OP, b);
  }
  Ifr &Form(EFI_FORM_ID id, EFI_STRING_ID title) {
    Bytes b;
    Put16(b, id);
    Put16(b, title);
    return Op(EFI_IFR_FORM_OP, b, true);
  }
  Ifr &Subtitle(EFI_STRING_ID prompt) {
    Bytes b;
    Put16(b, prompt);
    Put16(b, 0);
    b.push_back(0);
    return Op(EFI_IFR_SUBTITLE_OP, b);
  }
  Ifr &Text(EFI_STRING_ID prompt, EFI_STRING_ID two) {
    Bytes b;
    Put16(b, prompt);
    Put16(b, 0);
    Put16(b, two);
    return Op(EFI_IFR_TEXT_OP, b);
  }
  // The 11 bytes shared by all question opcodes: prompt, help (0), question id, varstore id,
  // offset and flags. Callers append their own fields after it, so the order here must not change.
  static Bytes Question(EFI_STRING_ID prompt, EFI_QUESTION_ID qid, EFI_VARSTORE_ID vs, UINT16 offset, UINT8 flags) {
    Bytes b;
    Put16(b, prompt);
    Put16(b, 0);
    Put16(b, qid);
    Put16(b, vs);
    Put16(b, offset);
    b.push_back(flags);
    return b;
  }
  Ifr &Ref(EFI_STRING_ID prompt, EFI_QUESTION_ID qid, EFI_FORM_ID form, UINT8 flags = 0) {
    // Varstore 0 marks a question without storage, so the offset carries no meaning.
    Bytes b = Question(prompt, qid, 0, 0, flags);
    Put16(b, form);
    return Op(EFI_IFR_REF_OP, b);
  }
  Ifr &Action(EFI_STRING_ID prompt, EFI_QUESTION_ID qid, UINT8 flags) {
    Bytes b = Question(prompt, qid, 0, 0, flags);
    Put16(b, 0);
    return Op(EFI_IFR_ACTION_OP, b);
  }
  // One-of or numeric of `size` bytes (1, 2, 4, 8); opens a scope.
  Ifr &Numeric(UINT8 code, EFI_STRING_ID prompt, EFI_QUESTION_ID qid, EFI_VARSTORE_ID vs, UINT16 offset, UINT8 qflags,
               size_t size, UINT64 min, UINT64 max, UINT64 step) {
    Bytes b = Question(prompt, qid, vs, offset, qflags);
    // Encodes the width as 0 to 3; any size other than 1, 2 or 4 is taken as 8. Minimum, maximum
    // and step must then use that same width: size 2 gives flag 1 and 6 bytes of limits.
    UINT8 sizeFlag = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    b.push_back(static_cast<UINT8>(sizeFlag | EFI_IFR_DISPLAY_UINT_DEC));
    PutN(b, min, size);
    PutN(b, max, size);
    PutN(b, step, size);
    return Op(code, b, true);
  }
  Ifr &OneOf(EFI_STRING_ID prompt, EFI_QUESTION_ID qid, EFI_VARSTORE_ID vs, UINT16 offset, UINT8 qflags = 0) {
    // One byte wide with the full range, which fits the 8-bit values that Option() writes.
    return Numeric(EFI_IFR_ONE_OF_OP, prompt, qid, vs, offset, qflags, 1, 0, 0xFF, 0);
  }
  Ifr &Option(EFI_STRING_ID text, UINT8 value, UINT8 flags = 0) {
    Bytes b;
    Put16(b, text);
    b.push_back(flags);
    b.push_back(EFI_IFR_TYPE_NUM_SIZE_8);
    b.push_back(value);
    return Op(EFI_IFR_ONE_OF_OPTION_OP, b);
  }
  Ifr &CheckBox(EFI_STRING_ID prompt, EFI_QUESTION_ID qid, EFI_VARSTORE_ID vs, UINT16 offset, UINT8 qflags,
                UINT8 flags) {
    // Two flag bytes go in: qflags are the general question flags inside the shared part, while
    // flags are the checkbox's own, such as its default state.
    Bytes b = Question(prompt, qid, vs, offset, qflags);
    b.push_back(flags);
    return Op(EFI_IFR_CHECKBOX_OP, b, true);
  }
  Ifr &Default(EFI_DEFAULT_ID id, UINT8 type, UINT64 value, size_t size) {
    Bytes b;
    Put16(b, id);
    b.push_back(type);
    // The size must be the width that type implies, for instance 2 for EFI_IFR_TYPE_NUM_SIZE_16;
    // the two are not checked against each other.
    PutN(b, value, size);
    return Op(EFI_IFR_DEFAULT_OP, b);
  }
  // The conditional opcodes have no body. The expression comes next, then the opcodes it governs,
  // then one End() for the condition itself.
  Ifr &SuppressIf() { return Op(EFI_IFR_SUPPRESS_IF_OP, {}, true); }
  Ifr &GrayOutIf() { return Op(EFI_IFR_GRAY_OUT_IF_OP, {}, true); }
  Ifr &DisableIf() { return Op(EFI_IFR_DISABLE_IF_OP, {}, true); }
  Ifr &EqIdVal(EFI_QUESTION_ID qid, UINT16 value) {
    Bytes b;
    Put16(b, qid);
    Put16(b, value);
    return Op(EFI_IFR_EQ_ID_VAL_OP, b);
  }
  Ifr &True() { return Op(EFI_IFR_TRUE_OP, {}); }
  Ifr &False() { return Op(EFI_IFR_FALSE_OP, {}); }
  // Expressions are postfix, so operands are appended before Not(), And() or Or().
  Ifr &Not() { return Op(EFI_IFR_NOT_OP, {}); }
  Ifr &And() { return Op(EFI_IFR_AND_OP, {}); }
  Ifr &Or() { return Op(EFI_IFR_OR_OP, {}); }
  // Closes the innermost open scope. Balance is left to the caller.
  Ifr &End() { return Op(EFI_IFR_END_OP, {}); }

  // The opcodes as a forms package.
  Bytes Package() const {
    Bytes p;
    // Length in the low 24 bits, including these 4 bytes, and package type in the top 8.
    Put32(p, static_cast<UINT32>(4 + bytes.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_FORMS) << 24));
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
  }
};

// A string package of UCS-2 strings with ids 1.. in order; an empty string
// in `strings` becomes a one-id skip.
inline Bytes StringPackage(const std::string &language, const std::vector<std::u16string> &strings) {
  Bytes blocks;
  for (const auto &s : strings) {
    if (s.empty()) {
      // A skip block advances the id counter without storing text, so later strings keep the ids
      // of their positions in the vector.
      blocks.push_back(EFI_HII_SIBT_SKIP1);
      blocks.push_back(1);
    } else {
      blocks.push_back(EFI_HII_SIBT_STRING_UCS2);
      PutUcs2(blocks, s);
    }
  }
  blocks.push_back(EFI_HII_SIBT_END);
  // 46 fixed bytes, then the language tag and its terminator: "en-US" gives 52.
  UINT32 hdr = static_cast<UINT32>(46 + language.size() + 1);
  Bytes p;
  Put32(p, static_cast<UINT32>(hdr + blocks.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24));
  Put32(p, hdr);
  // The offset of the string blocks equals the header size, because the blocks start right after
  // the header.
  Put32(p, hdr);
  // Zero-fills from byte 12 to 44, the 32-byte window.
  p.resize(44, 0);  // language window
  Put16(p, 0);      // language name
  p.insert(p.end(), language.begin(), language.end());
  p.push_back(0);
  p.insert(p.end(), blocks.begin(), blocks.end());
  return p;
}

// A package list of the given packages, with its end package.
inline Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages) {
  Bytes l;
  PutGuid(l, guid);
  // Holds the place of the total length at offset 16, filled in once all packages are appended.
  Put32(l, 0);
  for (const auto &p : packages) l.insert(l.end(), p.begin(), p.end());
  l.insert(l.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  UINT32 n = static_cast<UINT32>(l.size());
  std::memcpy(l.data() + 16, &n, 4);
  return l;
}

// A view into b, not a copy: b must stay alive and unresized while the pointer is used. Nothing is
// validated, so malformed lists can be passed through too.
inline const EFI_HII_PACKAGE_LIST_HEADER *AsList(const Bytes &b) {
  return reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(b.data());
}

}  // namespace hii_test
