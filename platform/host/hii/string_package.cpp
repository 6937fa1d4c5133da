// String package parser and builder. Parses outside input: see string_package.h.
#include "platform/host/hii/string_package.h"

#include <bit>
#include <cstring>

namespace host {
namespace {

// Turns an HII string package into a StringPackageModel and back. ParseStringPackage and
// CheckStringPackage both run ParseBlocks, which validates the header, then walks the blocks with
// a running string id and decodes texts through DecodeScsu or ReadUcs2. BuildStringPackage goes
// the other way through EmitBlocks, which writes texts only as single UCS-2 blocks. A rebuilt
// package therefore keeps ids, texts and fonts but not the block layout: SCSU, multi-string and
// duplicate blocks come back as plain UCS-2 strings, and extended blocks move to the front.
constexpr size_t kHeaderFixed = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);  // 46

UINT16 Rd16(const UINT8 *p) { return static_cast<UINT16>(p[0] | (p[1] << 8)); }
UINT32 Rd32(const UINT8 *p) {
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}
static_assert(std::endian::native == std::endian::little, "UCS-2 texts are copied as they lie in memory");
void Put32(UINT8 *p, UINT32 x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(x >> (8 * i));
}

// Reads a NUL-terminated, possibly unaligned UCS-2 string: finds the
// terminator, then takes the characters in one copy.
bool ReadUcs2(const UINT8 *p, size_t size, std::u16string &text, size_t &used) {
  // Both bytes of a unit must be zero to end the text, so 0x0100, stored as 00 01, does not.
  // Testing i + 1 keeps an odd last byte unread and holds for size 0.
  for (size_t i = 0; i + 1 < size; i += 2) {
    if (p[i] != 0 || p[i + 1] != 0) continue;
    text.resize(i / 2);
    std::memcpy(text.data(), p, i);  // UCS-2 is little-endian, as the host is
    used = i + 2;
    return true;
  }
  text.clear();
  return false;
}

// Offsets of the SCSU window numbers.
UINT32 ScsuWindowOffset(UINT8 x, bool &ok) {
  ok = true;
  if (x >= 0x01 && x <= 0x67) return x * 0x80u;
  // The added 0xAC00 jumps over the range 0x3400 to 0xDFFF: 0x67 still gives 0x3380, while 0x68
  // gives 0x3400 + 0xAC00 = 0xE000.
  if (x >= 0x68 && x <= 0xA7) return x * 0x80u + 0xAC00u;
  switch (x) {
    case 0xF9: return 0x00C0;
    case 0xFA: return 0x0250;
    case 0xFB: return 0x0370;
    case 0xFC: return 0x0530;
    case 0xFD: return 0x3040;
    case 0xFE: return 0x30A0;
    case 0xFF: return 0xFF60;
    default: ok = false; return 0;
  }
}

void PushCodePoint(std::u16string &text, UINT32 c) {
  // Characters above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    text.push_back(static_cast<CHAR16>(0xD800 + (c >> 10)));
    text.push_back(static_cast<CHAR16>(0xDC00 + (c & 0x3FF)));
  } else {
    text.push_back(static_cast<CHAR16>(c));
  }
}

}  // namespace

// Runs a small state machine: single-byte mode with eight movable windows, or UCS-2 mode, switched
// by tag bytes. It succeeds only on reaching a NUL, and `used` then counts that NUL, so the caller
// can step straight to what follows. On failure `used` is not set and `text` may hold the part
// decoded so far.
bool DecodeScsu(const UINT8 *p, size_t size, std::u16string &text, size_t &used) {
  static constexpr UINT32 kStatic[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
  // Local to the call, so windows moved by one string never carry over into the next; each text
  // starts from these positions in single-byte mode.
  UINT32 dynamic[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
  unsigned active = 0;
  bool unicode = false;
  text.clear();
  size_t i = 0;
  auto need = [&](size_t n) { return i + n <= size; };
  while (i < size) {
    UINT8 b = p[i++];
    UINT32 c;
    bool ok = true;
    if (!unicode) {
      if (b == 0x00) {
        used = i;
        return true;
      }
      if (b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7F)) {
        c = b;
      } else if (b >= 0x80) {
        // The upper half of the byte range indexes the active window: with window 0 at 0x0080,
        // byte 0xE9 gives 0x0080 + 0x69 = 0x00E9.
        c = dynamic[active] + (b - 0x80);
      } else if (b >= 0x01 && b <= 0x08) {  // quote one character from a window
        if (!need(1)) return false;
        UINT8 x = p[i++];
        // Tags 1 to 8 pick windows 0 to 7 for this character alone and leave `active` as it was.
        // The operand's high bit chooses between the fixed and the movable table.
        c = x < 0x80 ? kStatic[b - 1] + x : dynamic[b - 1] + (x - 0x80);
      } else if (b == 0x0B) {  // define an extended window
        if (!need(2)) return false;
        UINT8 hi = p[i++], lo = p[i++];
        active = hi >> 5;
        // The top three bits of `hi` name the window, the other 13 bits its place in steps of 0x80
        // above 0x10000. Bytes 01 EC put window 0 at 0x10000 + 0x1EC * 0x80 = 0x1F600.
        dynamic[active] = 0x10000 + ((((hi & 0x1Fu) << 8) | lo) * 0x80u);
        continue;
      } else if (b == 0x0E) {  // quote one UCS-2 character
        if (!need(2)) return false;
        // SCSU stores the high byte first, unlike the little-endian UCS-2 blocks.
        c = static_cast<UINT32>(p[i] << 8 | p[i + 1]);
        i += 2;
      } else if (b == 0x0F) {
        unicode = true;
        continue;
      } else if (b >= 0x10 && b <= 0x17) {
        active = b - 0x10;
        continue;
      } else if (b >= 0x18 && b <= 0x1F) {
        if (!need(1)) return false;
        UINT32 off = ScsuWindowOffset(p[i++], ok);
        if (!ok) return false;
        active = b - 0x18;
        dynamic[active] = off;
        continue;
      } else {
        return false;  // 0x0C is reserved
      }
    } else {
      // In UCS-2 mode bytes 0xE0 to 0xF2 are tags; any other byte is the high half of a character.
      if (b >= 0xE0 && b <= 0xE7) {
        active = b - 0xE0;
        unicode = false;
        continue;
      }
      if (b >= 0xE8 && b <= 0xEF) {
        if (!need(1)) return false;
        UINT32 off = ScsuWindowOffset(p[i++], ok);
        if (!ok) return false;
        active = b - 0xE8;
        dynamic[active] = off;
        unicode = false;
        continue;
      }
      if (b == 0xF1) {
        if (!need(2)) return false;
        UINT8 hi = p[i++], lo = p[i++];
        active = hi >> 5;
        dynamic[active] = 0x10000 + ((((hi & 0x1Fu) << 8) | lo) * 0x80u);
        unicode = false;
        continue;
      }
      if (b == 0xF2) return false;
      // The quote tag lets a character through whose own high byte would be taken for a tag.
      if (b == 0xF0) {
        if (!need(2)) return false;
        c = static_cast<UINT32>(p[i] << 8 | p[i + 1]);
        i += 2;
      } else {
        if (!need(1)) return false;
        c = static_cast<UINT32>(b << 8 | p[i++]);
      }
    }
    // A NUL ends the text however it is written (a literal byte above, or a
    // quoted or UCS-2 character): texts hold no NUL.
    if (c == 0) {
      used = i;
      return true;
    }
    // Surrogate halves read as UCS-2 units pass through unchanged, so a pair in the input stays a
    // pair in the output.
    PushCodePoint(text, c);
  }
  return false;
}

namespace {

// The parse of ParseStringPackage; with `keep` false only the checks run
// and the model gets no strings.
EFI_STATUS ParseBlocks(const UINT8 *package, size_t size, StringPackageModel &model, bool keep) {
  // The caller's model is cleared even when the parse then fails, and a late failure leaves it
  // partly filled.
  model = StringPackageModel{};
  if (package == nullptr || size < kHeaderFixed + 1) return EFI_INVALID_PARAMETER;
  // The first word packs the length in its low 24 bits and the package type in the top 8; the
  // length must match `size` exactly.
  UINT32 length = Rd32(package) & 0x00FFFFFF;
  if (length != size || (Rd32(package) >> 24) != EFI_HII_PACKAGE_STRINGS) return EFI_INVALID_PARAMETER;
  UINT32 hdrSize = Rd32(package + 4);
  UINT32 infoOffset = Rd32(package + 8);
  // Establishes kHeaderFixed < hdrSize <= infoOffset <= size, which the language search, the
  // header copy and the block walk below rely on.
  if (hdrSize < kHeaderFixed + 1 || hdrSize > size || infoOffset < hdrSize || infoOffset > size) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *lang = package + kHeaderFixed;
  size_t langMax = hdrSize - kHeaderFixed;
  const void *nul = std::memchr(lang, 0, langMax);
  if (nul == nullptr) return EFI_INVALID_PARAMETER;
  model.Language.assign(reinterpret_cast<const char *>(lang), static_cast<const UINT8 *>(nul) - lang);
  // Kept as raw bytes up to the first block, including any gap after the declared header, so that
  // BuildStringPackage can write it back.
  model.Header.assign(package, package + infoOffset);

  // Wider than an EFI_STRING_ID so that it can reach 0x10000, meaning id 0xFFFF is taken, without
  // wrapping to 0.
  UINT32 id = 1;  // the id the next string block receives
  size_t pos = infoOffset;
  // Resolved only at the END block, because a duplicate may name an id that comes later.
  std::map<EFI_STRING_ID, EFI_STRING_ID> duplicates;
  // Ids only grow, so each string goes at the end of the map.
  auto addString = [&](std::u16string &text, bool hasFont, UINT8 font) -> bool {
    if (id > 0xFFFF) return false;
    if (keep) {
      model.Strings.emplace_hint(model.Strings.end(), static_cast<EFI_STRING_ID>(id),
                                 StringEntry{std::move(text), hasFont, font});
    }
    ++id;
    return true;
  };
  std::u16string text;
  while (pos < size) {
    const UINT8 *b = package + pos;
    size_t left = size - pos;
    UINT8 type = b[0];
    size_t used = 0;
    switch (type) {
      case EFI_HII_SIBT_END:
        // Runs in ascending id order, so a duplicate of an earlier duplicate finds the text
        // already filled in. One whose target has no text gets no entry.
        for (auto &[dupId, ofId] : duplicates) {
          auto it = model.Strings.find(ofId);
          if (it != model.Strings.end()) model.Strings[dupId] = it->second;
        }
        // Counts skipped ids too, so it can lie above the highest id in Strings; with no ids used
        // it is 0.
        model.LastId = static_cast<EFI_STRING_ID>(id - 1);
        model.EndOffset = pos;
        return EFI_SUCCESS;
      // One string: type, font id (_FONT blocks), the text.
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_UCS2_FONT: {
        bool scsu = type == EFI_HII_SIBT_STRING_SCSU || type == EFI_HII_SIBT_STRING_SCSU_FONT;
        bool font = type == EFI_HII_SIBT_STRING_SCSU_FONT || type == EFI_HII_SIBT_STRING_UCS2_FONT;
        auto *read = scsu ? DecodeScsu : ReadUcs2;
        size_t fixed = font ? 2 : 1;
        // The length test must come first: left - fixed is unsigned and would wrap to a huge size.
        if (left < fixed || !read(b + fixed, left - fixed, text, used)) return EFI_INVALID_PARAMETER;
        if (!addString(text, font, font ? b[1] : 0)) return EFI_INVALID_PARAMETER;
        pos += fixed + used;
        break;
      }
      // Several strings: type, font id (_FONT blocks), count, the texts.
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_UCS2_FONT: {
        bool scsu = type == EFI_HII_SIBT_STRINGS_SCSU || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
        bool font = type == EFI_HII_SIBT_STRINGS_SCSU_FONT || type == EFI_HII_SIBT_STRINGS_UCS2_FONT;
        auto *read = scsu ? DecodeScsu : ReadUcs2;
        size_t fixed = font ? 4 : 3;
        if (left < fixed) return EFI_INVALID_PARAMETER;
        // The count is the last two bytes of the fixed part, at offset 1 without a font id and 2
        // with one. A count of 0 takes no id.
        UINT16 count = Rd16(b + fixed - 2);
        size_t off = fixed;
        for (UINT16 k = 0; k < count; ++k) {
          if (!read(b + off, left - off, text, used)) return EFI_INVALID_PARAMETER;
          if (!addString(text, font, font ? b[1] : 0)) return EFI_INVALID_PARAMETER;
          off += used;
        }
        pos += off;
        break;
      }
      case EFI_HII_SIBT_DUPLICATE:
        if (left < 3 || id > 0xFFFF) return EFI_INVALID_PARAMETER;
        if (keep) duplicates[static_cast<EFI_STRING_ID>(id)] = Rd16(b + 1);
        ++id;
        pos += 3;
        break;
      case EFI_HII_SIBT_SKIP2:
        if (left < 3) return EFI_INVALID_PARAMETER;
        id += Rd16(b + 1);
        pos += 3;
        break;
      case EFI_HII_SIBT_SKIP1:
        if (left < 2) return EFI_INVALID_PARAMETER;
        id += b[1];
        pos += 2;
        break;
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        size_t fixed = type == EFI_HII_SIBT_EXT1 ? 3 : type == EFI_HII_SIBT_EXT2 ? 4 : 6;
        if (left < fixed) return EFI_INVALID_PARAMETER;
        size_t blockLength = type == EFI_HII_SIBT_EXT1 ? b[2] : type == EFI_HII_SIBT_EXT2 ? Rd16(b + 2) : Rd32(b + 2);
        // The block length includes its own type and length bytes. Refusing less than `fixed` also
        // guarantees that the walk moves forward, as a length of 0 would repeat the same block
        // forever.
        if (blockLength < fixed || blockLength > left) return EFI_INVALID_PARAMETER;
        model.ExtBlocks.emplace_back(b, b + blockLength);
        pos += blockLength;
        break;
      }
      default: return EFI_INVALID_PARAMETER;
    }
    // Checked after each block, so a skip can overshoot by at most 0xFFFF before it is caught.
    // Exactly 0x10000 is allowed: all ids are used and only blocks that take none may follow.
    if (id > 0x10000) return EFI_INVALID_PARAMETER;
  }
  return EFI_INVALID_PARAMETER;  // no END block
}

}  // namespace

EFI_STATUS ParseStringPackage(const UINT8 *package, size_t size, StringPackageModel &model) {
  return ParseBlocks(package, size, model, true);
}

// Applies the same checks as the full parse, texts decoded included, but stores no strings.
EFI_STATUS CheckStringPackage(const UINT8 *package, size_t size) {
  StringPackageModel checked;
  return ParseBlocks(package, size, checked, false);
}

namespace {

// Writes the blocks of a package (extended blocks, strings with skips, END)
// at `out`, or only counts their bytes when `out` is null; returns the count.
size_t EmitBlocks(const StringPackageModel &model, UINT8 *out) {
  // Counting and writing share this one path, so the size measured first matches what is written
  // later as long as the model does not change in between.
  size_t at = 0;
  auto put = [&](const void *bytes, size_t n) {
    if (out != nullptr) std::memcpy(out + at, bytes, n);
    at += n;
  };
  auto put8 = [&](UINT8 b) { put(&b, 1); };
  for (const auto &ext : model.ExtBlocks) put(ext.data(), ext.size());
  UINT32 next = 1;
  auto skipTo = [&](UINT32 id) {
    while (next < id) {
      UINT32 gap = id - next;
      // A gap of 0x2FF needs the two-byte form, SKIP2 FF 02; up to 0xFF the shorter SKIP1 does.
      if (gap > 0xFF) {
        UINT16 n = static_cast<UINT16>(gap > 0xFFFF ? 0xFFFF : gap);
        const UINT8 block[3] = {EFI_HII_SIBT_SKIP2, static_cast<UINT8>(n), static_cast<UINT8>(n >> 8)};
        put(block, sizeof(block));
        next += n;
      } else {
        const UINT8 block[2] = {EFI_HII_SIBT_SKIP1, static_cast<UINT8>(gap)};
        put(block, sizeof(block));
        next += gap;
      }
    }
  };
  static constexpr CHAR16 kNul = 0;
  // Relies on ids coming in ascending order, since a skip can only move forward.
  for (const auto &[id, entry] : model.Strings) {
    skipTo(id);
    if (entry.HasFont) {
      const UINT8 block[2] = {EFI_HII_SIBT_STRING_UCS2_FONT, entry.FontId};
      put(block, sizeof(block));
    } else {
      put8(EFI_HII_SIBT_STRING_UCS2);
    }
    put(entry.Text.data(), entry.Text.size() * sizeof(CHAR16));
    put(&kNul, sizeof(kNul));
    next = static_cast<UINT32>(id) + 1;
  }
  // Covers ids reserved after the last string, so LastId survives a rebuild; it writes nothing
  // when the last string has that id.
  skipTo(static_cast<UINT32>(model.LastId) + 1);
  put8(EFI_HII_SIBT_END);
  return at;
}

}  // namespace

// Sized once, then written block by block with copies.
std::vector<UINT8> BuildStringPackage(const StringPackageModel &model) {
  // The header must hold at least 12 bytes, as the words at offsets 0 and 8 are rewritten below.
  const size_t header = model.Header.size();
  std::vector<UINT8> out(header + EmitBlocks(model, nullptr));
  std::memcpy(out.data(), model.Header.data(), header);
  EmitBlocks(model, out.data() + header);
  Put32(out.data(), static_cast<UINT32>(out.size()) | (static_cast<UINT32>(EFI_HII_PACKAGE_STRINGS) << 24));
  // The blocks now start right behind the copied header, so its size is the string offset.
  Put32(out.data() + 8, static_cast<UINT32>(header));
  return out;
}

}  // namespace host
