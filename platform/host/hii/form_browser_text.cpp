// Text: language choice, strings, value text and the rendered form.
#include "platform/host/hii/form_browser.h"

#include <cstring>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

std::string FormBrowser::Language() const {
  if (!language_.empty()) return language_;
  if (!shownLanguage_.empty()) return shownLanguage_;
  const PackageListRecord *record = hii_.Database().Find(handle_);
  if (record == nullptr) return {};
  std::vector<std::string> supported = hii_.Database().Languages(*record);
  if (supported.empty()) return {};
  EFI_SYSTEM_TABLE *st = hii_.SystemTable();
  if (st != nullptr) {
    char lang[64] = {};
    UINTN size = sizeof lang - 1;
    if (st->RuntimeServices->GetVariable(u"PlatformLang", &kGlobalVariableGuid, nullptr, &size, lang) == EFI_SUCCESS) {
      std::string best = BestLanguage(supported, std::string(lang, strnlen(lang, size)));
      if (!best.empty()) return best;
    }
  }
  return supported.front();
}

std::u16string FormBrowser::Text(EFI_STRING_ID id) const {
  if (id == 0) return {};
  const PackageListRecord *record = hii_.Database().Find(handle_);
  std::u16string text;
  if (record == nullptr || !hii_.Database().LookUpString(*record, Language(), id, text)) return u"!";
  return text;
}

std::u16string FormBrowser::ValueText(const IfrStatement &st) const {
  std::vector<UINT8> bytes;
  switch (st.OpCode) {
    case EFI_IFR_TEXT_OP: return Text(st.TextTwo);
    case EFI_IFR_ONE_OF_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      UINT64 v = LittleEndian(bytes);
      for (const IfrOption &o : st.Options) {
        if (o.Value == v) return Text(o.Text);
      }
      return u"";
    }
    case EFI_IFR_CHECKBOX_OP: return ReadBytes(st, bytes) && LittleEndian(bytes) != 0 ? u"1" : u"0";
    case EFI_IFR_NUMERIC_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      UINT64 v = LittleEndian(bytes);
      switch (st.Flags & EFI_IFR_DISPLAY) {
        case EFI_IFR_DISPLAY_UINT_HEX: return u"0x" + HexDigits(v, 1, true);
        case EFI_IFR_DISPLAY_INT_DEC: {
          unsigned bits = static_cast<unsigned>(8 * bytes.size());
          bool negative = bits < 64 ? (v >> (bits - 1)) & 1 : (v >> 63) & 1;
          if (!negative) return Decimal(v);
          UINT64 magnitude = bits < 64 ? ((~v + 1) & ((UINT64{1} << bits) - 1)) : ~v + 1;
          return u"-" + Decimal(magnitude);
        }
        default: return Decimal(v);
      }
    }
    case EFI_IFR_DATE_OP:
      if (!ReadBytes(st, bytes) || bytes.size() < 4) return u"";
      return Padded(bytes[2], 2) + u"/" + Padded(bytes[3], 2) + u"/" + Padded(bytes[0] | (bytes[1] << 8), 4);
    case EFI_IFR_TIME_OP:
      if (!ReadBytes(st, bytes) || bytes.size() < 3) return u"";
      return Padded(bytes[0], 2) + u":" + Padded(bytes[1], 2) + u":" + Padded(bytes[2], 2);
    case EFI_IFR_STRING_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      std::u16string s;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        CHAR16 c = static_cast<CHAR16>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
      }
      return s;
    }
    case EFI_IFR_ORDERED_LIST_OP: {
      if (!ReadBytes(st, bytes) || st.Options.empty() || st.MaxContainers == 0) return u"";
      size_t each = bytes.size() / st.MaxContainers;
      std::u16string s;
      for (size_t i = 0; each != 0 && i + each <= bytes.size(); i += each) {
        UINT64 v = LittleEndian(std::vector<UINT8>(bytes.begin() + i, bytes.begin() + i + each));
        if (v == 0) break;
        for (const IfrOption &o : st.Options) {
          if (o.Value == v) s += (s.empty() ? u"" : u", ") + Text(o.Text);
        }
      }
      return s;
    }
    default: return u"";
  }
}

std::string FormBrowser::Render() const {
  if (formset_ == nullptr) return "(no formset open)\n";
  std::string out = "[" + ToUtf8(FormsetTitle()) + " / " + ToUtf8(FormTitle()) + "]\n";
  const IfrStatement *sel = SelectionConst();
  for (const IfrStatement *st : Visible()) {
    std::u16string prompt = Text(st->Prompt);
    std::u16string value = ValueText(*st);
    std::u16string line = (st == sel && IsSelectable(*st)) ? u"> " : u"  ";
    line += prompt;
    std::u16string shown;
    switch (st->OpCode) {
      case EFI_IFR_ONE_OF_OP: shown = u"<" + value + u">"; break;
      case EFI_IFR_CHECKBOX_OP: shown = value == u"1" ? u"[X]" : u"[ ]"; break;
      case EFI_IFR_SUBTITLE_OP:
      case EFI_IFR_REF_OP:
      case EFI_IFR_ACTION_OP:
      case EFI_IFR_RESET_BUTTON_OP: break;
      default: shown = value; break;
    }
    if (st->OpCode == EFI_IFR_REF_OP) line = (st == sel && IsSelectable(*st) ? u"> " : u"  ") + (u"\u25ba" + prompt);
    if (!shown.empty()) {
      while (line.size() < 36) line.push_back(u' ');
      line += u" " + shown;
    }
    if (Grayed(*st)) line += u" (grayed)";
    out += ToUtf8(line) + "\n";
  }
  return out;
}

}  // namespace host
