// Forms: the form stack, the visible statements and the selection.
#include "platform/host/hii/form_browser.h"

#include <cstring>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

const IfrForm *FormBrowser::CurrentForm() const {
  if (formset_ == nullptr || forms_.empty()) return nullptr;
  return formset_->FindForm(forms_.back());
}

std::vector<const IfrStatement *> FormBrowser::Visible() const {
  std::vector<const IfrStatement *> out;
  const IfrForm *form = CurrentForm();
  if (form == nullptr) return out;
  for (const IfrStatement &st : form->Statements) {
    if (!Hidden(st)) out.push_back(&st);
  }
  return out;
}

const IfrStatement *&FormBrowser::Selection() { return selections_.back(); }

const IfrStatement *FormBrowser::SelectionConst() const { return selections_.empty() ? nullptr : selections_.back(); }

void FormBrowser::FixSelection() {
  if (selections_.empty()) return;
  const IfrForm *form = CurrentForm();
  const IfrStatement *&sel = Selection();
  if (form == nullptr) {
    sel = nullptr;
    return;
  }
  if (sel != nullptr && IsSelectable(*sel)) return;
  // The next selectable statement after the old one, else the first.
  size_t from = 0;
  if (sel != nullptr) {
    for (size_t i = 0; i < form->Statements.size(); ++i) {
      if (&form->Statements[i] == sel) from = i;
    }
  }
  for (size_t k = 0; k < form->Statements.size(); ++k) {
    const IfrStatement &st = form->Statements[(from + k) % form->Statements.size()];
    if (IsSelectable(st)) {
      sel = &st;
      return;
    }
  }
  sel = nullptr;
}

std::vector<const IfrStatement *> FormBrowser::InteractiveOf(const IfrForm &form) const {
  std::vector<const IfrStatement *> out;
  for (const IfrStatement &st : form.Statements) {
    if (Interactive(st)) out.push_back(&st);
  }
  return out;
}

void FormBrowser::OpenForm() {
  const IfrForm *form = CurrentForm();
  if (form == nullptr) return;
  for (const IfrStatement *st : InteractiveOf(*form)) {
    EFI_IFR_TYPE_VALUE zero;
    std::memset(&zero, 0, sizeof zero);
    Callback(EFI_BROWSER_ACTION_FORM_OPEN, *st, zero);
    if (formset_ == nullptr) return;
  }
  for (const IfrStatement *st : InteractiveOf(*form)) {
    EFI_IFR_TYPE_VALUE v = ValueOf(*st);
    Callback(EFI_BROWSER_ACTION_RETRIEVE, *st, v);
    if (formset_ == nullptr) return;
  }
  FixSelection();
}

void FormBrowser::CloseForm() {
  const IfrForm *form = CurrentForm();
  if (form == nullptr) return;
  for (const IfrStatement *st : InteractiveOf(*form)) {
    EFI_IFR_TYPE_VALUE v = ValueOf(*st);
    Callback(EFI_BROWSER_ACTION_FORM_CLOSE, *st, v);
    if (formset_ == nullptr) return;
  }
}

void FormBrowser::LeaveForm() {
  if (forms_.size() <= 1) {
    Exit();
    return;
  }
  CloseForm();
  if (formset_ == nullptr) return;
  forms_.pop_back();
  selections_.pop_back();
  OpenForm();
}

}  // namespace host
