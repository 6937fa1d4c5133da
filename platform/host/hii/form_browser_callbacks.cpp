// Callbacks into the driver and the action requests they return.
#include "platform/host/hii/form_browser.h"

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

EFI_STATUS FormBrowser::Callback(EFI_BROWSER_ACTION action, const IfrStatement &st, EFI_IFR_TYPE_VALUE &value) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *access = hii_.ConfigAccessOn(driverHandle_);
  if (access == nullptr || access->Callback == nullptr) return EFI_UNSUPPORTED;
  EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
  EFI_STATUS s = access->Callback(access, action, st.QuestionId, ValueType(st), &value, &request);
  if (!EFI_ERROR(s) && request != EFI_BROWSER_ACTION_REQUEST_NONE) { toRun_.push_back(request); }
  return s;
}

void FormBrowser::Leave(bool reset) {
  Exit();
  if (!reset) return;
  resetRequested_ = true;
  if (resetOnRequest_ && hii_.SystemTable() != nullptr) {
    hii_.SystemTable()->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
}

void FormBrowser::RunRequests() {
  if (inRequests_) return;
  inRequests_ = true;
  while (!toRun_.empty() && formset_ != nullptr) {
    EFI_BROWSER_ACTION_REQUEST r = toRun_.front();
    toRun_.erase(toRun_.begin());
    switch (r) {
      case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
      case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
      case EFI_BROWSER_ACTION_REQUEST_QUESTION_APPLY: Submit(); break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD: Discard(); break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
        if (!EFI_ERROR(Submit())) LeaveForm();
        break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
        Discard();
        LeaveForm();
        break;
      case EFI_BROWSER_ACTION_REQUEST_EXIT: Exit(); break;
      case EFI_BROWSER_ACTION_REQUEST_RESET:
        toRun_.clear();
        inRequests_ = false;
        Leave(true);
        return;
      default: break;  // reconnecting is not emulated
    }
  }
  toRun_.clear();
  inRequests_ = false;
}

}  // namespace host
