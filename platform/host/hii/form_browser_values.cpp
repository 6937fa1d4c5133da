// Question values: reading and writing a question's bytes in its store.
#include "platform/host/hii/form_browser.h"

#include <algorithm>
#include <cstring>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

bool FormBrowser::ReadBytes(const IfrStatement &st, std::vector<UINT8> &bytes) const {
  if (IsRtcDateTime(st)) {
    EFI_TIME t{};
    EFI_SYSTEM_TABLE *sys = hii_.SystemTable();
    if (sys == nullptr || EFI_ERROR(sys->RuntimeServices->GetTime(&t, nullptr))) return false;
    if (st.OpCode == EFI_IFR_DATE_OP) {
      bytes = {static_cast<UINT8>(t.Year), static_cast<UINT8>(t.Year >> 8), t.Month, t.Day};
    } else {
      bytes = {t.Hour, t.Minute, t.Second};
    }
    return true;
  }
  if (st.Width == 0) return false;
  if (st.VarStoreId == 0) {
    auto it = local_.find(st.QuestionId);
    bytes = it != local_.end() ? it->second : std::vector<UINT8>(st.Width, 0);
    return true;
  }
  const Store *store = StoreOf(st.VarStoreId);
  if (store == nullptr || static_cast<size_t>(st.VarOffset) + st.Width > store->Pending.size()) return false;
  bytes.assign(store->Pending.begin() + st.VarOffset, store->Pending.begin() + st.VarOffset + st.Width);
  return true;
}

void FormBrowser::WriteBytes(const IfrStatement &st, const std::vector<UINT8> &bytes) {
  if (IsRtcDateTime(st)) {
    EFI_TIME t{};
    EFI_SYSTEM_TABLE *sys = hii_.SystemTable();
    if (sys == nullptr || EFI_ERROR(sys->RuntimeServices->GetTime(&t, nullptr))) return;
    if (st.OpCode == EFI_IFR_DATE_OP && bytes.size() >= 4) {
      t.Year = static_cast<UINT16>(bytes[0] | (bytes[1] << 8));
      t.Month = bytes[2];
      t.Day = bytes[3];
    } else if (bytes.size() >= 3) {
      t.Hour = bytes[0];
      t.Minute = bytes[1];
      t.Second = bytes[2];
    }
    sys->RuntimeServices->SetTime(&t);
    return;
  }
  if (st.Width == 0) return;
  std::vector<UINT8> b = bytes;
  b.resize(st.Width, 0);
  if (st.VarStoreId == 0) {
    local_[st.QuestionId] = b;
    return;
  }
  Store *store = StoreOf(st.VarStoreId);
  if (store == nullptr || static_cast<size_t>(st.VarOffset) + st.Width > store->Pending.size()) return;
  std::copy(b.begin(), b.end(), store->Pending.begin() + st.VarOffset);
}

bool FormBrowser::QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const {
  if (formset_ == nullptr) return false;
  const IfrStatement *st = formset_->FindQuestion(id);
  std::vector<UINT8> bytes;
  if (st == nullptr || !ReadBytes(*st, bytes)) return false;
  value = LittleEndian(bytes);
  return true;
}

const std::vector<UINT8> *FormBrowser::PendingData(std::string_view varstoreName) const {
  for (const Store &s : stores_) {
    if (s.Decl->Name == varstoreName && (s.Used || s.OtherPath != nullptr)) return &s.Pending;
  }
  return nullptr;
}

UINT8 FormBrowser::ValueType(const IfrStatement &st) const {
  switch (st.OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      return st.Width == 1   ? EFI_IFR_TYPE_NUM_SIZE_8
             : st.Width == 2 ? EFI_IFR_TYPE_NUM_SIZE_16
             : st.Width == 4 ? EFI_IFR_TYPE_NUM_SIZE_32
                             : EFI_IFR_TYPE_NUM_SIZE_64;
    case EFI_IFR_CHECKBOX_OP: return EFI_IFR_TYPE_BOOLEAN;
    case EFI_IFR_DATE_OP: return EFI_IFR_TYPE_DATE;
    case EFI_IFR_TIME_OP: return EFI_IFR_TYPE_TIME;
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP: return EFI_IFR_TYPE_STRING;
    case EFI_IFR_ACTION_OP: return EFI_IFR_TYPE_ACTION;
    case EFI_IFR_REF_OP: return EFI_IFR_TYPE_REF;
    case EFI_IFR_ORDERED_LIST_OP: return EFI_IFR_TYPE_BUFFER;
    default: return EFI_IFR_TYPE_UNDEFINED;
  }
}

EFI_IFR_TYPE_VALUE FormBrowser::ValueOf(const IfrStatement &st) const {
  EFI_IFR_TYPE_VALUE v;
  std::memset(&v, 0, sizeof v);
  switch (st.OpCode) {
    case EFI_IFR_ACTION_OP: v.string = st.QuestionConfig; return v;
    case EFI_IFR_REF_OP:
      v.ref.QuestionId = st.RefQuestionId;
      v.ref.FormId = st.RefFormId;
      v.ref.FormSetGuid = st.RefFormSetGuid;
      v.ref.DevicePath = st.RefDevicePath;
      return v;
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ORDERED_LIST_OP: return v;  // passed without a string or buffer
    default: break;
  }
  std::vector<UINT8> bytes;
  if (ReadBytes(st, bytes)) std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
  return v;
}

}  // namespace host
