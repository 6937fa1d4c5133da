// Stores: the varstores a formset declares, loaded from and submitted to the driver's config access.
#include "platform/host/hii/form_browser.h"

#include <algorithm>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/form_browser_helpers.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {

using namespace browser_helpers;

FormBrowser::Store *FormBrowser::StoreOf(EFI_VARSTORE_ID id) {
  for (Store &s : stores_) {
    if (s.OtherPath == nullptr && s.Decl->Id == id) return &s;  // ids are the open formset's
  }
  return nullptr;
}

FormBrowser::Store *FormBrowser::FindStore(const EFI_GUID *guid, const CHAR16 *name, bool declared) {
  std::u16string wanted = name != nullptr ? std::u16string(name, StrLen16(name)) : std::u16string();
  for (Store &s : stores_) {
    if (s.Decl->Kind == VarstoreKind::NameValue) continue;
    if (!declared && !s.Used && s.OtherPath == nullptr) continue;  // not held
    if (guid != nullptr && !GuidEquals(s.Decl->Guid, *guid)) continue;
    if (name != nullptr && Widen(s.Decl->Name) != wanted) continue;
    return &s;
  }
  return nullptr;
}

void FormBrowser::AddHeldStores() {
  heldLists_.clear();
  heldLists_.reserve(heldHandles_.size());
  for (EFI_HII_HANDLE other : heldHandles_) {
    const PackageListRecord *record = other != handle_ ? hii_.Database().Find(other) : nullptr;
    if (record == nullptr) continue;
    heldLists_.push_back(HeldList{hii_.Database().Formsets(*record), record->DevicePath});
  }
  for (const HeldList &list : heldLists_) {
    for (const IfrFormset &fs : list.Formsets) {
      for (const IfrVarstore &vs : fs.Varstores) {
        if (vs.Kind != VarstoreKind::Buffer || vs.Size == 0) continue;
        // That formset's own browser would hold only the stores it binds.
        bool bound = false;
        for (const IfrForm &f : fs.Forms) {
          for (const IfrStatement &st : f.Statements) bound |= st.IsQuestion && st.VarStoreId == vs.Id;
        }
        if (!bound) continue;
        std::u16string name = Widen(vs.Name);
        if (FindStore(&vs.Guid, name.c_str(), true) != nullptr) continue;  // declared before
        Store s;
        s.Decl = &vs;
        s.Pending.assign(vs.Size, 0);
        s.Saved = s.Pending;
        s.OtherPath = &list.DevicePath;
        stores_.push_back(std::move(s));
      }
    }
  }
}

const FormBrowser::Store *FormBrowser::StoreOf(EFI_VARSTORE_ID id) const {
  return const_cast<FormBrowser *>(this)->StoreOf(id);
}

std::u16string FormBrowser::HeaderOf(const Store &store) const {
  const std::vector<UINT8> &path = store.OtherPath != nullptr ? *store.OtherPath : devicePath_;
  return BuildConfigHeader(store.Decl->Guid, Widen(store.Decl->Name), path.data(), path.size());
}

std::vector<const IfrStatement *> FormBrowser::QuestionsOf(const Store &store) const {
  std::vector<const IfrStatement *> out;
  for (const IfrForm &form : formset_->Forms) {
    for (const IfrStatement &st : form.Statements) {
      if (!st.IsQuestion || st.VarStoreId != store.Decl->Id || st.Width == 0) continue;
      if (static_cast<size_t>(st.VarOffset) + st.Width > store.Pending.size()) continue;
      bool seen = std::any_of(out.begin(), out.end(), [&](const IfrStatement *o) {
        return o->VarOffset == st.VarOffset && o->Width == st.Width;
      });
      if (!seen) out.push_back(&st);
    }
  }
  return out;
}

bool FormBrowser::HeldWhole(const Store &store) const {
  return store.OtherPath != nullptr && store.Decl->Kind == VarstoreKind::Buffer && !store.Pending.empty();
}

bool FormBrowser::Changed(const Store &store) const {
  // Stores of other formsets change only through BrowserCallback; carried
  // ones were changed by a question of another formset of the session.
  if (store.OtherPath != nullptr || store.Carried) return store.Pending != store.Saved;
  for (const IfrStatement *st : touched_) {
    if (st->VarStoreId != store.Decl->Id || st->Width == 0) continue;
    if (static_cast<size_t>(st->VarOffset) + st->Width > store.Pending.size()) continue;
    if (!std::equal(store.Pending.begin() + st->VarOffset, store.Pending.begin() + st->VarOffset + st->Width,
                    store.Saved.begin() + st->VarOffset)) {
      return true;
    }
  }
  return false;
}

std::u16string FormBrowser::Elements(const Store &store, bool withValues) const {
  std::u16string out;
  if (HeldWhole(store)) {
    out = BuildRequestElement(0, store.Pending.size());
    if (withValues) out += u"&VALUE=" + HexValue(store.Pending.data(), store.Pending.size());
    out.erase(0, 1);  // no '&' before the first element
    return out;
  }
  for (const IfrStatement *st : QuestionsOf(store)) {
    out += BuildRequestElement(st->VarOffset, st->Width);
    if (withValues) out += u"&VALUE=" + HexValue(store.Pending.data() + st->VarOffset, st->Width);
  }
  if (!out.empty()) out.erase(0, 1);  // no '&' before the first element
  return out;
}

void FormBrowser::LoadStores() {
  EFI_SYSTEM_TABLE *st = hii_.SystemTable();
  for (Store &store : stores_) {
    if (!store.Used && !HeldWhole(store)) continue;
    if (store.Decl->Kind == VarstoreKind::Buffer) {
      std::u16string request = HeaderOf(store) + u"&OFFSET=0&WIDTH=" + HexDigits(store.Decl->Size, 4);
      CHAR16 *progress = nullptr;
      CHAR16 *results = nullptr;
      if (!EFI_ERROR(hii_.ExtractConfig(request.c_str(), &progress, &results)) && results != nullptr) {
        std::u16string_view text(results, StrLen16(results));
        size_t next = text.find(u"&GUID=");
        if (next != std::u16string_view::npos) text = text.substr(0, next);  // alternative configurations follow
        std::vector<UINT8> buffer(store.Decl->Size, 0);
        size_t size = buffer.size();
        size_t at = 0;
        if (!EFI_ERROR(ConfigToBlockBytes(text, buffer.data(), size, at))) store.Pending = buffer;
      }
      hii_.FreePool(results);
    } else if (store.Decl->Kind == VarstoreKind::Efi && st != nullptr) {
      std::u16string name = Widen(store.Decl->Name);
      std::vector<UINT8> buffer(store.Decl->Size, 0);
      UINTN size = buffer.size();
      UINT32 attributes = 0;
      if (st->RuntimeServices->GetVariable(name.c_str(), &store.Decl->Guid, &attributes, &size, buffer.data()) ==
          EFI_SUCCESS) {
        store.Pending = buffer;
      }
    }
    store.Saved = store.Pending;
  }
}

EFI_STATUS FormBrowser::SubmitStore(Store &store) {
  EFI_STATUS s = EFI_SUCCESS;
  if (store.Decl->Kind == VarstoreKind::Buffer) {
    std::u16string elements = Elements(store, true);
    if (!elements.empty()) {
      std::u16string config = HeaderOf(store) + u"&" + elements;
      CHAR16 *progress = nullptr;
      s = hii_.RouteConfig(config.c_str(), &progress);
    }
  } else if (store.Decl->Kind == VarstoreKind::Efi && hii_.SystemTable() != nullptr) {
    std::u16string name = Widen(store.Decl->Name);
    s = hii_.SystemTable()->RuntimeServices->SetVariable(name.c_str(), &store.Decl->Guid, store.Decl->Attributes,
                                                         store.Pending.size(), store.Pending.data());
  }
  if (!EFI_ERROR(s)) store.Saved = store.Pending;
  return s;
}

}  // namespace host
