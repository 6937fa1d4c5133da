// Host form browser model. The IFR it reads and the config strings drivers
// hand it are outside input: lengths are checked before every read.
#include "platform/host/hii/form_browser.h"

#include <cstring>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

// The class is split by subject: form_browser_stores.cpp, _values, _conditions,
// _forms, _callbacks, _current_form, _keys, _saving and _text. This file
// opens and exits a formset.

namespace host {

using namespace browser_helpers;

FormBrowser::FormBrowser(HiiPlatform &hii) : hii_(hii) {}
FormBrowser::~FormBrowser() = default;

EFI_STATUS FormBrowser::Open(EFI_HII_HANDLE handle, const EFI_GUID *formsetGuid, EFI_FORM_ID formId) {
  if (formset_ != nullptr) return EFI_ALREADY_STARTED;
  const PackageListRecord *record = hii_.Database().Find(handle);
  if (record == nullptr) return EFI_NOT_FOUND;
  formsets_ = hii_.Database().Formsets(*record);
  const IfrFormset *chosen = nullptr;
  for (const IfrFormset &fs : formsets_) {
    if (formsetGuid == nullptr || GuidEquals(fs.Guid, *formsetGuid)) {
      chosen = &fs;
      break;
    }
  }
  if (chosen == nullptr || chosen->Forms.empty()) {
    formsets_.clear();
    return EFI_NOT_FOUND;
  }
  const IfrForm *form = formId == 0 ? &chosen->Forms.front() : chosen->FindForm(formId);
  if (form == nullptr) {
    formsets_.clear();
    return EFI_NOT_FOUND;
  }
  formset_ = chosen;
  handle_ = handle;
  driverHandle_ = record->DriverHandle;
  devicePath_ = record->DevicePath;
  stores_.clear();
  for (const IfrVarstore &vs : formset_->Varstores) {
    Store s;
    s.Decl = &vs;
    s.Pending.assign(vs.Size, 0);
    for (const IfrForm &f : formset_->Forms) {
      for (const IfrStatement &st : f.Statements) s.Used |= st.IsQuestion && st.VarStoreId == vs.Id;
    }
    s.Saved = s.Pending;
    stores_.push_back(std::move(s));
  }
  AddHeldStores();
  local_.clear();
  touched_.clear();
  toRun_.clear();
  shownLanguage_ = Language();
  LoadStores();
  forms_ = {form->Id};
  selections_ = {nullptr};
  OpenForm();
  RunRequests();
  return EFI_SUCCESS;
}

void FormBrowser::Exit() {
  if (formset_ == nullptr) return;
  CloseForm();
  toRun_.clear();
  formset_ = nullptr;
  stores_.clear();
  heldLists_.clear();
  forms_.clear();
  selections_.clear();
  local_.clear();
  touched_.clear();
  formsets_.clear();
  handle_ = nullptr;
  driverHandle_ = nullptr;
  shownLanguage_.clear();
}

EFI_STATUS FormBrowser::SendForm(EFI_HII_HANDLE *handles, UINTN count, const EFI_GUID *formsetGuid, EFI_FORM_ID formId,
                                 EFI_BROWSER_ACTION_REQUEST *actionRequest) {
  if (handles == nullptr || count == 0) return EFI_INVALID_PARAMETER;
  if (formset_ != nullptr) return EFI_UNSUPPORTED;  // one formset at a time
  EFI_STATUS s = EFI_NOT_FOUND;
  for (UINTN i = 0; i < count && EFI_ERROR(s); ++i) s = Open(handles[i], formsetGuid, formId);
  if (EFI_ERROR(s)) return s;
  resetOnRequest_ = actionRequest == nullptr;
  resetRequested_ = false;
  if (session_ && formset_ != nullptr) session_(*this);
  Exit();
  resetOnRequest_ = true;
  if (actionRequest != nullptr) {
    *actionRequest = resetRequested_ ? EFI_BROWSER_ACTION_REQUEST_RESET : EFI_BROWSER_ACTION_REQUEST_NONE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FormBrowser::BrowserCallback(UINTN *size, CHAR16 *data, BOOLEAN retrieve, const EFI_GUID *guid,
                                        const CHAR16 *name) {
  if (size == nullptr || (data == nullptr && (!retrieve || *size != 0))) return EFI_INVALID_PARAMETER;
  if (formset_ == nullptr) return EFI_NOT_FOUND;
  Store *store = FindStore(guid, name);  // the open formset's stores come first
  if (store == nullptr) return EFI_NOT_FOUND;
  if (retrieve) {
    std::u16string elements = Elements(*store, true);
    if (elements.empty()) return EFI_SUCCESS;  // no question: nothing to hand out
    UINTN needed = (elements.size() + 1) * sizeof(CHAR16);
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(data, elements.c_str(), needed);
    *size = needed;
    return EFI_SUCCESS;
  }
  std::u16string_view text(data, StrLen16(data));
  if (text.substr(0, 5) == u"GUID=") {  // a whole response: take its elements
    ConfigHeader header;
    size_t errorAt = 0;
    if (EFI_ERROR(ParseConfigHeader(text, header, errorAt)) || header.Length == text.size()) {
      return EFI_INVALID_PARAMETER;
    }
    text = text.substr(header.Length + 1);
  }
  std::vector<UINT8> updated = store->Pending;
  size_t at = 0;
  EFI_STATUS s = ApplyConfigElements(text, updated.data(), updated.size(), at);
  if (EFI_ERROR(s)) return s;
  store->Pending = std::move(updated);
  return EFI_SUCCESS;
}

}  // namespace host
