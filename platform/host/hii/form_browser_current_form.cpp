// The current form as a front end sees it: title, statements, options, selection moves.
#include "platform/host/hii/form_browser.h"

#include <algorithm>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

EFI_FORM_ID FormBrowser::FormId() const { return forms_.empty() ? 0 : forms_.back(); }

std::u16string FormBrowser::FormTitle() const {
  const IfrForm *form = CurrentForm();
  return form != nullptr ? Text(form->Title) : std::u16string();
}

std::u16string FormBrowser::FormsetTitle() const { return formset_ != nullptr ? Text(formset_->Title) : u""; }

std::vector<BrowserStatement> FormBrowser::Statements() const {
  std::vector<BrowserStatement> out;
  for (const IfrStatement *st : Visible()) {
    BrowserStatement b;
    b.OpCode = st->OpCode;
    b.QuestionId = st->IsQuestion ? st->QuestionId : 0;
    b.Prompt = Text(st->Prompt);
    b.Help = Text(st->Help);
    b.Value = ValueText(*st);
    b.Grayed = Grayed(*st);
    b.Selectable = IsSelectable(*st);
    out.push_back(std::move(b));
  }
  return out;
}

size_t FormBrowser::Selected() const {
  const IfrStatement *sel = SelectionConst();
  std::vector<const IfrStatement *> vis = Visible();
  for (size_t i = 0; i < vis.size(); ++i) {
    if (vis[i] == sel && IsSelectable(*sel)) return i;
  }
  return kNone;
}

bool FormBrowser::Select(size_t index) {
  std::vector<const IfrStatement *> vis = Visible();
  if (index >= vis.size() || !IsSelectable(*vis[index])) return false;
  Selection() = vis[index];
  return true;
}

bool FormBrowser::MoveDown() {
  std::vector<const IfrStatement *> vis = Visible();
  size_t cur = Selected();
  for (size_t i = cur == kNone ? 0 : cur + 1; i < vis.size(); ++i) {
    if (IsSelectable(*vis[i])) return Select(i);
  }
  return false;
}

bool FormBrowser::MoveUp() {
  std::vector<const IfrStatement *> vis = Visible();
  size_t cur = Selected();
  if (cur == kNone) return false;
  for (size_t i = cur; i-- > 0;) {
    if (IsSelectable(*vis[i])) return Select(i);
  }
  return false;
}

bool FormBrowser::SelectQuestion(EFI_QUESTION_ID id) {
  std::vector<const IfrStatement *> vis = Visible();
  for (size_t i = 0; i < vis.size(); ++i) {
    if (vis[i]->IsQuestion && vis[i]->QuestionId == id) return Select(i);
  }
  return false;
}

bool FormBrowser::SelectPrompt(std::u16string_view prompt) {
  std::vector<const IfrStatement *> vis = Visible();
  for (size_t i = 0; i < vis.size(); ++i) {
    if (Text(vis[i]->Prompt) == prompt) return Select(i);
  }
  return false;
}

std::vector<BrowserOption> FormBrowser::Options() const {
  std::vector<BrowserOption> out;
  const IfrStatement *sel = SelectionConst();
  if (sel == nullptr) return out;
  for (const IfrOption &o : sel->Options) {
    bool hidden = std::any_of(o.Conditions.begin(), o.Conditions.end(),
                              [&](const IfrCondition *c) { return c->Kind != ConditionKind::GrayOut && Holds(c); });
    if (!hidden) out.push_back({Text(o.Text), o.Value});
  }
  return out;
}

bool FormBrowser::HasPendingChanges() const {
  return std::any_of(stores_.begin(), stores_.end(), [&](const Store &s) { return Changed(s); });
}

}  // namespace host
