// Saving: submitting, carrying and discarding pending stores, loading defaults.
#include "platform/host/hii/form_browser.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

EFI_STATUS FormBrowser::Submit() { return SubmitStores(false); }

EFI_STATUS FormBrowser::SubmitChangedStores() { return SubmitStores(true); }

EFI_STATUS FormBrowser::SubmitStores(bool withoutChangedQuestion) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  // As the platform's browser does: nothing when no question changed, else
  // the stores of the formset (the platform's browser routes every bound
  // one; those whose data did not change are left out here, which a
  // driver's RouteConfig cannot tell apart: it writes nothing for them).
  const bool questionChanged =
      std::any_of(stores_.begin(), stores_.end(), [&](const Store &s) { return s.OtherPath == nullptr && Changed(s); });
  EFI_STATUS status = EFI_SUCCESS;
  bool submitted = false;
  for (Store &store : stores_) {
    if (store.Pending == store.Saved || (store.OtherPath == nullptr && !questionChanged && !withoutChangedQuestion)) {
      continue;
    }
    EFI_STATUS s = SubmitStore(store);
    if (EFI_ERROR(s)) {
      submitFailures_.push_back({store.Decl->Name, s});
      status = s;
    } else {
      submitted = true;
    }
  }
  // What was saved is no change any more; a store that failed keeps its.
  for (auto it = touched_.begin(); it != touched_.end();) {
    const Store *store = StoreOf((*it)->VarStoreId);
    it = store == nullptr || store->Pending == store->Saved ? touched_.erase(it) : std::next(it);
  }
  if (!EFI_ERROR(status) && submitted) {
    for (const IfrForm &form : formset_->Forms) {
      for (const IfrStatement *st : InteractiveOf(form)) {
        if (st->VarStoreId == 0) continue;
        EFI_IFR_TYPE_VALUE v = ValueOf(*st);
        Callback(EFI_BROWSER_ACTION_SUBMITTED, *st, v);
        if (formset_ == nullptr) return status;
      }
    }
  }
  RunRequests();
  return status;
}

std::vector<FormBrowser::CarriedStore> FormBrowser::PendingStores() const {
  std::vector<CarriedStore> out;
  for (const Store &store : stores_) {
    if (store.Decl == nullptr || store.Pending == store.Saved) continue;
    out.push_back(CarriedStore{store.Decl->Guid, store.Decl->Name, store.Pending, Changed(store)});
  }
  return out;
}

void FormBrowser::CarryPendingStores(const std::vector<CarriedStore> &carried) {
  for (const CarriedStore &c : carried) {
    for (Store &store : stores_) {
      if (store.Decl == nullptr || !GuidEquals(store.Decl->Guid, c.Guid) || store.Decl->Name != c.Name) continue;
      if (store.Pending.size() != c.Pending.size()) break;
      store.Pending = c.Pending;
      store.Carried = c.QuestionChanged;
      break;
    }
  }
}

void FormBrowser::Discard() {
  if (formset_ == nullptr) return;
  std::vector<const IfrStatement *> changed;
  for (const IfrForm &form : formset_->Forms) {
    for (const IfrStatement *st : InteractiveOf(form)) {
      const Store *store = StoreOf(st->VarStoreId);
      if (store == nullptr || st->Width == 0 ||
          static_cast<size_t>(st->VarOffset) + st->Width > store->Pending.size()) {
        continue;
      }
      if (!std::equal(store->Pending.begin() + st->VarOffset, store->Pending.begin() + st->VarOffset + st->Width,
                      store->Saved.begin() + st->VarOffset)) {
        changed.push_back(st);
      }
    }
  }
  for (Store &store : stores_) store.Pending = store.Saved;
  touched_.clear();
  for (const IfrStatement *st : changed) {
    EFI_IFR_TYPE_VALUE v = ValueOf(*st);
    Callback(EFI_BROWSER_ACTION_CHANGED, *st, v);
    if (formset_ == nullptr) return;
  }
  RunRequests();
  FixSelection();
}

EFI_STATUS FormBrowser::LoadDefaults(EFI_DEFAULT_ID defaultId) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  // The platform's browser asks each varstore first, one element per question.
  for (const Store &store : stores_) {
    if (!store.Used || store.Decl->Kind != VarstoreKind::Buffer) continue;
    std::u16string elements = Elements(store, false);
    if (elements.empty()) continue;
    std::u16string request = HeaderOf(store) + u"&" + elements;
    CHAR16 *progress = nullptr;
    CHAR16 *results = nullptr;
    hii_.ExtractConfig(request.c_str(), &progress, &results);
    hii_.FreePool(results);
  }
  const EFI_BROWSER_ACTION action = EFI_BROWSER_ACTION_DEFAULT_STANDARD + defaultId;
  const UINT8 optionFlag = defaultId == EFI_HII_DEFAULT_CLASS_STANDARD        ? EFI_IFR_OPTION_DEFAULT
                           : defaultId == EFI_HII_DEFAULT_CLASS_MANUFACTURING ? EFI_IFR_OPTION_DEFAULT_MFG
                                                                              : 0;
  const UINT8 checkboxFlag = defaultId == EFI_HII_DEFAULT_CLASS_STANDARD        ? EFI_IFR_CHECKBOX_DEFAULT
                             : defaultId == EFI_HII_DEFAULT_CLASS_MANUFACTURING ? EFI_IFR_CHECKBOX_DEFAULT_MFG
                                                                                : 0;
  BrowserExpressionContext context(*this);
  for (const IfrForm &form : formset_->Forms) {
    for (const IfrStatement &st : form.Statements) {
      if (!st.IsQuestion || st.Width == 0) continue;
      // A question whose disable-if holds keeps its value, default or not;
      // suppressed and grayed ones take theirs.
      if (Disabled(st)) continue;
      std::optional<std::vector<UINT8>> value;
      if (Interactive(st)) {
        EFI_IFR_TYPE_VALUE v = ValueOf(st);
        if (Callback(action, st, v) == EFI_SUCCESS) {
          std::vector<UINT8> b(st.Width, 0);
          std::memcpy(b.data(), &v, std::min<size_t>(st.Width, sizeof v));
          value = b;
        }
        if (formset_ == nullptr) return EFI_SUCCESS;
      }
      for (const IfrDefault &d : st.Defaults) {
        if (value || d.DefaultId != defaultId) continue;
        if (!d.Value.empty()) {
          value = d.Value;
        } else if (UINT64 r = 0; !d.Expression.empty() && EvaluateExpression(d.Expression, context, r)) {
          value = BytesOf(r, st.Width);
        }
      }
      if (!value && st.OpCode == EFI_IFR_ONE_OF_OP && !st.Options.empty()) {
        const IfrOption *pick = nullptr;
        for (const IfrOption &o : st.Options) {
          if (optionFlag != 0 && (o.Flags & optionFlag) && pick == nullptr) pick = &o;
        }
        if (pick == nullptr) pick = &st.Options.front();
        value = BytesOf(pick->Value, st.Width);
      }
      if (!value && st.OpCode == EFI_IFR_CHECKBOX_OP && checkboxFlag != 0) {
        value = BytesOf((st.Flags & checkboxFlag) ? 1 : 0, 1);
      }
      if (!value && st.OpCode == EFI_IFR_NUMERIC_OP) value = BytesOf(st.Minimum, st.Width);
      if (value) {
        WriteBytes(st, *value);
        touched_.insert(&st);
      }
    }
  }
  RunRequests();
  FixSelection();
  return EFI_SUCCESS;
}

}  // namespace host
