#include "driver/defaults/custom_defaults.h"

#include "driver/base/bounded_string.h"
#include "driver/base/format.h"
#include "driver/base/locate.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/defaults/defaults_request.h"
#include "driver/defaults/varstore_enumeration.h"
#include "driver/hii/browser_data.h"

CHAR16 *MakeCustomDefaultsName(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  // The extra 4 bytes hold the NUL and one spare character: "Setup" gives (5 + 10) * 2 + 4 = 34
  // bytes, 32 of them used.
  UINTN bytes = (StrLength(Name) + StrLength(kCustomDefaultsSuffix)) * sizeof(CHAR16) + 4;
  CHAR16 *name = static_cast<CHAR16 *>(PoolAllocZero(bytes));
  if (name == nullptr) return nullptr;
  FormatWide(name, bytes, u"%s%s", Name, kCustomDefaultsSuffix);
  return name;
}

namespace {

// Writes the custom-defaults variable of one varstore from the browser's data.
VOID PublishVarstore(const VarstoreDescriptor *varstore) {
  // A size of 0 would make SetVariable delete the variable: nothing to keep.
  if (varstore->Size == 0) return;
  PoolBuffer<UINT8> data(static_cast<UINT8 *>(PoolAllocZero(varstore->Size)));
  if (!data) return;
  if (!GetBrowserVarstore(&varstore->Guid, varstore->Name, varstore->Size, data.Get())) return;
  PoolBuffer<CHAR16> name(MakeCustomDefaultsName(varstore->Name));
  if (!name) return;
  gServices.RuntimeServices->SetVariable(name.Get(), &varstore->Guid, kCustomDefaultsAttributes, varstore->Size,
                                         data.Get());
}

}  // namespace

VOID SaveCurrentAsCustomDefaults() {
  VarstoreListEntry *varstores = EnumerateFormsetVarstores();
  if (varstores != nullptr) {
    // The head is a bare link with no descriptor around it, so the walk must stop there.
    for (VarstoreListEntry *e = varstores->ForwardLink; e != varstores; e = e->ForwardLink) {
      PublishVarstore(VarstoreDescriptorOf(e));
    }
    FreeVarstoreList(varstores);
  }

  auto *defaults = static_cast<SetupDefaultsProtocol *>(LocateInterface(&kSetupDefaultsProtocolGuid));
  if (defaults == nullptr) return;
  InitDefaultsRequest(&gDriver.SaveCustomDefaultsRequest);
  defaults->SaveCustomDefaults(&gDriver.SaveCustomDefaultsRequest);
}
