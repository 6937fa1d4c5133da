// Small helpers shared by the form browser's files, and the expression
// context through which its conditions read question values.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/hii/form_browser.h"

namespace host {
namespace browser_helpers {

inline constexpr EFI_GUID kGlobalVariableGuid = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

inline std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

inline std::u16string Decimal(UINT64 v) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<CHAR16>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

inline std::u16string Padded(unsigned v, size_t digits) {
  std::u16string s = Decimal(v);
  while (s.size() < digits) s.insert(s.begin(), u'0');
  return s;
}

inline UINT64 LittleEndian(const std::vector<UINT8> &bytes) {
  UINT64 v = 0;
  for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

inline std::vector<UINT8> BytesOf(UINT64 v, size_t width) {
  std::vector<UINT8> b(width, 0);
  for (size_t i = 0; i < width && i < 8; ++i) b[i] = static_cast<UINT8>(v >> (8 * i));
  return b;
}

inline bool IsRtcDateTime(const IfrStatement &st) {
  if (st.OpCode == EFI_IFR_DATE_OP) return (st.Flags & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_TIME;
  if (st.OpCode == EFI_IFR_TIME_OP) return (st.Flags & QF_TIME_STORAGE) == QF_TIME_STORAGE_TIME;
  return false;
}

inline bool Interactive(const IfrStatement &st) {
  return st.IsQuestion && (st.QuestionFlags & EFI_IFR_FLAG_CALLBACK) != 0;
}

// RFC 4646 best match by leading characters: the first supported code that
// begins with the candidate, shortening the candidate subtag by subtag.
inline std::string BestLanguage(const std::vector<std::string> &supported, std::string candidate) {
  while (!candidate.empty()) {
    for (const std::string &s : supported) {
      if (s.size() >= candidate.size() && s.compare(0, candidate.size(), candidate) == 0) return s;
    }
    size_t dash = candidate.rfind('-');
    candidate = dash == std::string::npos ? std::string() : candidate.substr(0, dash);
  }
  return {};
}

}  // namespace browser_helpers

struct BrowserExpressionContext : ExpressionContext {
  explicit BrowserExpressionContext(const FormBrowser &b) : browser(b) {}
  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const override { return browser.QuestionValue(id, value); }
  const FormBrowser &browser;
};

}  // namespace host
