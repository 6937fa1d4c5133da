#include "driver/core/setting_store.h"

#include "driver/base/bounded_string.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/smm_channel.h"
#include "driver/hii/browser_data.h"

namespace {

// Gives the browser's copy of TpmOptions the stored bytes again: the SMM side
// may change them when it stores the feature byte.
VOID RefreshBrowserTpmOptions() {
  PoolBuffer<UINT8> data;
  UINTN size = 0;
  if (ReadVariableAlloc(u"TpmOptions", &SetupVariableGuid, &data, &size) != EFI_SUCCESS) return;
  // A shorter variable than the four bytes the browser holds is left alone.
  if (size >= 4) SetBrowserVarstore(&SetupVariableGuid, u"TpmOptions", 4, data.Get());
}

}  // namespace

EFI_STATUS StoreSettingVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, UINT8 *Data) {
  if (StrEqual(Name, u"FactoryConfig")) {
    FactoryDataRequest request = {kFactoryDataStoreFeatureByte, reinterpret_cast<CHAR16 *>(Data),
                                  EFI_INVALID_PARAMETER};
    EFI_STATUS status = SubmitFactoryData(&request);
    RefreshBrowserTpmOptions();
    return status;
  }
  if (StrEqual(Name, u"BuildId")) {
    FactoryDataRequest request = {kFactoryDataStoreBuildId, reinterpret_cast<CHAR16 *>(Data), EFI_INVALID_PARAMETER};
    return SubmitFactoryData(&request);
  }
  return gServices.RuntimeServices->SetVariable(Name, Guid, Attributes, Size, Data);
}
