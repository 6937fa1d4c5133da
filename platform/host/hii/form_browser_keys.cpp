// Keys: changing, activating and setting questions, going back.
#include "platform/host/hii/form_browser.h"

#include <algorithm>
#include <cstring>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

EFI_STATUS FormBrowser::Change(const IfrStatement &st, std::vector<UINT8> bytes) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  if (Hidden(st) || Grayed(st)) return EFI_ACCESS_DENIED;
  std::vector<UINT8> old;
  if (!ReadBytes(st, old)) return EFI_NOT_FOUND;
  bytes.resize(old.size(), 0);
  const size_t valueBytes = std::min(bytes.size(), sizeof(EFI_IFR_TYPE_VALUE));
  if (Interactive(st)) {
    EFI_IFR_TYPE_VALUE v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, bytes.data(), valueBytes);
    EFI_STATUS s = Callback(EFI_BROWSER_ACTION_CHANGING, st, v);
    if (EFI_ERROR(s) && s != EFI_UNSUPPORTED) {
      toRun_.clear();
      return s;
    }
    if (formset_ == nullptr) return EFI_SUCCESS;
    std::memcpy(bytes.data(), &v, valueBytes);
  }
  WriteBytes(st, bytes);
  touched_.insert(&st);
  if (Interactive(st)) {
    EFI_IFR_TYPE_VALUE v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, bytes.data(), valueBytes);
    Callback(EFI_BROWSER_ACTION_CHANGED, st, v);
    if (formset_ == nullptr) return EFI_SUCCESS;
    // A value the callback wrote back wins; otherwise what it changed
    // through BrowserCallback stays.
    if (std::memcmp(&v, bytes.data(), valueBytes) != 0) {
      std::memcpy(bytes.data(), &v, valueBytes);
      WriteBytes(st, bytes);
    }
  }
  RunRequests();
  FixSelection();
  return EFI_SUCCESS;
}

EFI_STATUS FormBrowser::SelectCallbacks(const IfrStatement &st) {
  if (!Interactive(st)) return EFI_SUCCESS;
  EFI_IFR_TYPE_VALUE v = ValueOf(st);
  EFI_STATUS s = Callback(EFI_BROWSER_ACTION_CHANGING, st, v);
  if (EFI_ERROR(s) && s != EFI_UNSUPPORTED) {
    toRun_.clear();
    return s;
  }
  if (formset_ == nullptr) return EFI_SUCCESS;
  v = ValueOf(st);
  Callback(EFI_BROWSER_ACTION_CHANGED, st, v);
  return EFI_SUCCESS;
}

EFI_STATUS FormBrowser::Activate() {
  const IfrStatement *st = SelectionConst();
  if (formset_ == nullptr || st == nullptr) return EFI_NOT_READY;
  if (!IsSelectable(*st)) return EFI_ACCESS_DENIED;
  switch (st->OpCode) {
    case EFI_IFR_CHECKBOX_OP: {
      UINT64 v = 0;
      QuestionValue(st->QuestionId, v);
      return Change(*st, BytesOf(v == 0 ? 1 : 0, 1));
    }
    case EFI_IFR_RESET_BUTTON_OP: return LoadDefaults(st->ResetDefaultId);
    case EFI_IFR_ACTION_OP: {
      EFI_STATUS s = SelectCallbacks(*st);
      if (!EFI_ERROR(s) && formset_ != nullptr && st->QuestionConfig != 0) {
        std::u16string config = Text(st->QuestionConfig);
        CHAR16 *progress = nullptr;
        s = hii_.RouteConfig(config.c_str(), &progress);
      }
      RunRequests();
      FixSelection();
      return s;
    }
    case EFI_IFR_REF_OP: {
      if (st->HasRefFormSet && !GuidEquals(st->RefFormSetGuid, formset_->Guid) &&
          !GuidEquals(st->RefFormSetGuid, EFI_GUID{})) {
        return EFI_UNSUPPORTED;  // other formsets are not opened from a reference
      }
      EFI_STATUS s = SelectCallbacks(*st);
      if (EFI_ERROR(s)) return s;
      RunRequests();
      if (formset_ == nullptr) return EFI_SUCCESS;
      if (st->RefFormId == 0 || formset_->FindForm(st->RefFormId) == nullptr) return EFI_NOT_FOUND;
      CloseForm();
      if (formset_ == nullptr) return EFI_SUCCESS;
      forms_.push_back(st->RefFormId);
      selections_.push_back(nullptr);
      OpenForm();
      RunRequests();
      return EFI_SUCCESS;
    }
    default: return EFI_UNSUPPORTED;
  }
}

EFI_STATUS FormBrowser::SetValue(UINT64 value) {
  const IfrStatement *st = SelectionConst();
  if (formset_ == nullptr || st == nullptr) return EFI_NOT_READY;
  return SetQuestionValue(st->QuestionId, value);
}

EFI_STATUS FormBrowser::SetQuestionValue(EFI_QUESTION_ID id, UINT64 value) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  const IfrStatement *st = formset_->FindQuestion(id);
  if (st == nullptr) return EFI_NOT_FOUND;
  switch (st->OpCode) {
    case EFI_IFR_ONE_OF_OP: {
      bool ok = false;
      for (const IfrOption &o : st->Options) {
        bool hidden = std::any_of(o.Conditions.begin(), o.Conditions.end(),
                                  [&](const IfrCondition *c) { return c->Kind != ConditionKind::GrayOut && Holds(c); });
        ok |= !hidden && o.Value == value;
      }
      if (!ok) return EFI_INVALID_PARAMETER;
      break;
    }
    case EFI_IFR_NUMERIC_OP:
      if ((st->Minimum != 0 || st->Maximum != 0) && (value < st->Minimum || value > st->Maximum)) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_IFR_CHECKBOX_OP:
      if (value > 1) return EFI_INVALID_PARAMETER;
      break;
    default: return EFI_UNSUPPORTED;
  }
  return Change(*st, BytesOf(value, st->Width));
}

EFI_STATUS FormBrowser::SetQuestionBytes(EFI_QUESTION_ID id, const std::vector<UINT8> &bytes) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  const IfrStatement *st = formset_->FindQuestion(id);
  if (st == nullptr) return EFI_NOT_FOUND;
  return Change(*st, bytes);
}

EFI_STATUS FormBrowser::Back() {
  if (formset_ == nullptr) return EFI_NOT_READY;
  if (forms_.size() <= 1 && HasPendingChanges()) return EFI_NOT_READY;
  LeaveForm();
  RunRequests();
  return EFI_SUCCESS;
}

}  // namespace host
