// Conditions: whether a statement is hidden, disabled, grayed or selectable.
#include "platform/host/hii/form_browser.h"

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

bool FormBrowser::Holds(const IfrCondition *c) const {
  BrowserExpressionContext context(*this);
  UINT64 r = 0;
  return EvaluateExpression(c->Expression, context, r) && r != 0;
}

bool FormBrowser::Hidden(const IfrStatement &st) const {
  for (const IfrCondition *c : st.Conditions) {
    if (c->Kind != ConditionKind::GrayOut && Holds(c)) return true;
  }
  return false;
}

bool FormBrowser::Disabled(const IfrStatement &st) const {
  for (const IfrCondition *c : st.Conditions) {
    if (c->Kind == ConditionKind::Disable && Holds(c)) return true;
  }
  return false;
}

bool FormBrowser::Grayed(const IfrStatement &st) const {
  if (st.IsQuestion && (st.QuestionFlags & EFI_IFR_FLAG_READ_ONLY)) return true;
  for (const IfrCondition *c : st.Conditions) {
    if (c->Kind == ConditionKind::GrayOut && Holds(c)) return true;
  }
  return false;
}

bool FormBrowser::IsSelectable(const IfrStatement &st) const {
  return (st.IsQuestion || st.OpCode == EFI_IFR_RESET_BUTTON_OP) && !Grayed(st) && !Hidden(st);
}

}  // namespace host
