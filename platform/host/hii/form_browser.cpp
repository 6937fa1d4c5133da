// Host form browser model. The IFR it reads and the config strings drivers
// hand it are outside input: lengths are checked before every read.
#include "platform/host/hii/form_browser.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/host/hii/config_string.h"
#include "platform/host/hii/hii_platform.h"
#include "uefi/protocol/hii_config_access.h"

namespace host {
namespace {

constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::u16string Decimal(UINT64 v) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<CHAR16>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return s;
}

std::u16string Padded(unsigned v, size_t digits) {
  std::u16string s = Decimal(v);
  while (s.size() < digits) s.insert(s.begin(), u'0');
  return s;
}

UINT64 LittleEndian(const std::vector<UINT8> &bytes) {
  UINT64 v = 0;
  for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

std::vector<UINT8> BytesOf(UINT64 v, size_t width) {
  std::vector<UINT8> b(width, 0);
  for (size_t i = 0; i < width && i < 8; ++i) b[i] = static_cast<UINT8>(v >> (8 * i));
  return b;
}

bool IsRtcDateTime(const IfrStatement &st) {
  if (st.OpCode == EFI_IFR_DATE_OP) return (st.Flags & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_TIME;
  if (st.OpCode == EFI_IFR_TIME_OP) return (st.Flags & QF_TIME_STORAGE) == QF_TIME_STORAGE_TIME;
  return false;
}

bool Interactive(const IfrStatement &st) { return st.IsQuestion && (st.QuestionFlags & EFI_IFR_FLAG_CALLBACK) != 0; }

// RFC 4646 best match by leading characters: the first supported code that
// begins with the candidate, shortening the candidate subtag by subtag.
std::string BestLanguage(const std::vector<std::string> &supported, std::string candidate) {
  while (!candidate.empty()) {
    for (const std::string &s : supported) {
      if (s.size() >= candidate.size() && s.compare(0, candidate.size(), candidate) == 0) return s;
    }
    size_t dash = candidate.rfind('-');
    candidate = dash == std::string::npos ? std::string() : candidate.substr(0, dash);
  }
  return {};
}

}  // namespace

struct BrowserExpressionContext : ExpressionContext {
  explicit BrowserExpressionContext(const FormBrowser &b) : browser(b) {}
  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const override { return browser.QuestionValue(id, value); }
  const FormBrowser &browser;
};

FormBrowser::FormBrowser(HiiPlatform &hii) : hii_(hii) {}
FormBrowser::~FormBrowser() = default;

// ---------------------------------------------------------------- stores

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

// ---------------------------------------------------------------- values

bool FormBrowser::ReadBytes(const IfrStatement &st, std::vector<UINT8> &bytes) const {
  if (IsRtcDateTime(st)) {
    EFI_TIME t{};
    EFI_SYSTEM_TABLE *sys = hii_.SystemTable();
    if (sys == nullptr || EFI_ERROR(sys->RuntimeServices->GetTime(&t, nullptr))) return false;
    if (st.OpCode == EFI_IFR_DATE_OP) {
      bytes = {static_cast<UINT8>(t.Year), static_cast<UINT8>(t.Year >> 8), t.Month, t.Day};
    } else {
      bytes = {t.Hour, t.Minute, t.Second};
    }
    return true;
  }
  if (st.Width == 0) return false;
  if (st.VarStoreId == 0) {
    auto it = local_.find(st.QuestionId);
    bytes = it != local_.end() ? it->second : std::vector<UINT8>(st.Width, 0);
    return true;
  }
  const Store *store = StoreOf(st.VarStoreId);
  if (store == nullptr || static_cast<size_t>(st.VarOffset) + st.Width > store->Pending.size()) return false;
  bytes.assign(store->Pending.begin() + st.VarOffset, store->Pending.begin() + st.VarOffset + st.Width);
  return true;
}

void FormBrowser::WriteBytes(const IfrStatement &st, const std::vector<UINT8> &bytes) {
  if (IsRtcDateTime(st)) {
    EFI_TIME t{};
    EFI_SYSTEM_TABLE *sys = hii_.SystemTable();
    if (sys == nullptr || EFI_ERROR(sys->RuntimeServices->GetTime(&t, nullptr))) return;
    if (st.OpCode == EFI_IFR_DATE_OP && bytes.size() >= 4) {
      t.Year = static_cast<UINT16>(bytes[0] | (bytes[1] << 8));
      t.Month = bytes[2];
      t.Day = bytes[3];
    } else if (bytes.size() >= 3) {
      t.Hour = bytes[0];
      t.Minute = bytes[1];
      t.Second = bytes[2];
    }
    sys->RuntimeServices->SetTime(&t);
    return;
  }
  if (st.Width == 0) return;
  std::vector<UINT8> b = bytes;
  b.resize(st.Width, 0);
  if (st.VarStoreId == 0) {
    local_[st.QuestionId] = b;
    return;
  }
  Store *store = StoreOf(st.VarStoreId);
  if (store == nullptr || static_cast<size_t>(st.VarOffset) + st.Width > store->Pending.size()) return;
  std::copy(b.begin(), b.end(), store->Pending.begin() + st.VarOffset);
}

bool FormBrowser::QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const {
  if (formset_ == nullptr) return false;
  const IfrStatement *st = formset_->FindQuestion(id);
  std::vector<UINT8> bytes;
  if (st == nullptr || !ReadBytes(*st, bytes)) return false;
  value = LittleEndian(bytes);
  return true;
}

const std::vector<UINT8> *FormBrowser::PendingData(std::string_view varstoreName) const {
  for (const Store &s : stores_) {
    if (s.Decl->Name == varstoreName && (s.Used || s.OtherPath != nullptr)) return &s.Pending;
  }
  return nullptr;
}

UINT8 FormBrowser::ValueType(const IfrStatement &st) const {
  switch (st.OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      return st.Width == 1 ? EFI_IFR_TYPE_NUM_SIZE_8
             : st.Width == 2 ? EFI_IFR_TYPE_NUM_SIZE_16
             : st.Width == 4 ? EFI_IFR_TYPE_NUM_SIZE_32
                             : EFI_IFR_TYPE_NUM_SIZE_64;
    case EFI_IFR_CHECKBOX_OP: return EFI_IFR_TYPE_BOOLEAN;
    case EFI_IFR_DATE_OP: return EFI_IFR_TYPE_DATE;
    case EFI_IFR_TIME_OP: return EFI_IFR_TYPE_TIME;
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP: return EFI_IFR_TYPE_STRING;
    case EFI_IFR_ACTION_OP: return EFI_IFR_TYPE_ACTION;
    case EFI_IFR_REF_OP: return EFI_IFR_TYPE_REF;
    case EFI_IFR_ORDERED_LIST_OP: return EFI_IFR_TYPE_BUFFER;
    default: return EFI_IFR_TYPE_UNDEFINED;
  }
}

EFI_IFR_TYPE_VALUE FormBrowser::ValueOf(const IfrStatement &st) const {
  EFI_IFR_TYPE_VALUE v;
  std::memset(&v, 0, sizeof v);
  switch (st.OpCode) {
    case EFI_IFR_ACTION_OP:
      v.string = st.QuestionConfig;
      return v;
    case EFI_IFR_REF_OP:
      v.ref.QuestionId = st.RefQuestionId;
      v.ref.FormId = st.RefFormId;
      v.ref.FormSetGuid = st.RefFormSetGuid;
      v.ref.DevicePath = st.RefDevicePath;
      return v;
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return v;  // passed without a string or buffer
    default:
      break;
  }
  std::vector<UINT8> bytes;
  if (ReadBytes(st, bytes)) std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
  return v;
}

// ---------------------------------------------------------------- conditions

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

// ---------------------------------------------------------------- forms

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

const IfrStatement *FormBrowser::SelectionConst() const {
  return selections_.empty() ? nullptr : selections_.back();
}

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

// ---------------------------------------------------------------- formset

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
  requests_.clear();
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

EFI_STATUS FormBrowser::SendForm(EFI_HII_HANDLE *handles, UINTN count, const EFI_GUID *formsetGuid,
                                 EFI_FORM_ID formId, EFI_BROWSER_ACTION_REQUEST *actionRequest) {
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

// ---------------------------------------------------------------- callbacks and requests

EFI_STATUS FormBrowser::Callback(EFI_BROWSER_ACTION action, const IfrStatement &st, EFI_IFR_TYPE_VALUE &value) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *access = hii_.ConfigAccessOn(driverHandle_);
  if (access == nullptr || access->Callback == nullptr) return EFI_UNSUPPORTED;
  EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
  EFI_STATUS s = access->Callback(access, action, st.QuestionId, ValueType(st), &value, &request);
  if (!EFI_ERROR(s) && request != EFI_BROWSER_ACTION_REQUEST_NONE) {
    requests_.push_back(request);
    toRun_.push_back(request);
  }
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
      case EFI_BROWSER_ACTION_REQUEST_QUESTION_APPLY:
        Submit();
        break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
        Discard();
        break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
        if (!EFI_ERROR(Submit())) LeaveForm();
        break;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
        Discard();
        LeaveForm();
        break;
      case EFI_BROWSER_ACTION_REQUEST_EXIT:
        Exit();
        break;
      case EFI_BROWSER_ACTION_REQUEST_RESET:
        toRun_.clear();
        inRequests_ = false;
        Leave(true);
        return;
      default:
        break;  // reconnecting is not emulated
    }
  }
  toRun_.clear();
  inRequests_ = false;
}

// ---------------------------------------------------------------- the current form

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

// ---------------------------------------------------------------- keys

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
    case EFI_IFR_RESET_BUTTON_OP:
      return LoadDefaults(st->ResetDefaultId);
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
    default:
      return EFI_UNSUPPORTED;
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
    default:
      return EFI_UNSUPPORTED;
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

EFI_STATUS FormBrowser::Submit() { return SubmitStores(false); }

EFI_STATUS FormBrowser::SubmitChangedStores() { return SubmitStores(true); }

EFI_STATUS FormBrowser::SubmitStores(bool withoutChangedQuestion) {
  if (formset_ == nullptr) return EFI_NOT_READY;
  // As the platform's browser does: nothing when no question changed, else
  // the stores of the formset (the platform's browser routes every bound
  // one; those whose data did not change are left out here, which a
  // driver's RouteConfig cannot tell apart: it writes nothing for them).
  const bool questionChanged = std::any_of(stores_.begin(), stores_.end(),
                                           [&](const Store &s) { return s.OtherPath == nullptr && Changed(s); });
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
      if (store == nullptr || st->Width == 0 || static_cast<size_t>(st->VarOffset) + st->Width > store->Pending.size()) {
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

// ---------------------------------------------------------------- text

std::string FormBrowser::Language() const {
  if (!language_.empty()) return language_;
  if (!shownLanguage_.empty()) return shownLanguage_;
  const PackageListRecord *record = hii_.Database().Find(handle_);
  if (record == nullptr) return {};
  std::vector<std::string> supported = hii_.Database().Languages(*record);
  if (supported.empty()) return {};
  EFI_SYSTEM_TABLE *st = hii_.SystemTable();
  if (st != nullptr) {
    char lang[64] = {};
    UINTN size = sizeof lang - 1;
    if (st->RuntimeServices->GetVariable(u"PlatformLang", &kGlobalVariableGuid, nullptr, &size, lang) ==
        EFI_SUCCESS) {
      std::string best = BestLanguage(supported, std::string(lang, strnlen(lang, size)));
      if (!best.empty()) return best;
    }
  }
  return supported.front();
}

std::u16string FormBrowser::Text(EFI_STRING_ID id) const {
  if (id == 0) return {};
  const PackageListRecord *record = hii_.Database().Find(handle_);
  std::u16string text;
  if (record == nullptr || !hii_.Database().LookUpString(*record, Language(), id, text)) return u"!";
  return text;
}

std::u16string FormBrowser::ValueText(const IfrStatement &st) const {
  std::vector<UINT8> bytes;
  switch (st.OpCode) {
    case EFI_IFR_TEXT_OP:
      return Text(st.TextTwo);
    case EFI_IFR_ONE_OF_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      UINT64 v = LittleEndian(bytes);
      for (const IfrOption &o : st.Options) {
        if (o.Value == v) return Text(o.Text);
      }
      return u"";
    }
    case EFI_IFR_CHECKBOX_OP:
      return ReadBytes(st, bytes) && LittleEndian(bytes) != 0 ? u"1" : u"0";
    case EFI_IFR_NUMERIC_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      UINT64 v = LittleEndian(bytes);
      switch (st.Flags & EFI_IFR_DISPLAY) {
        case EFI_IFR_DISPLAY_UINT_HEX:
          return u"0x" + HexDigits(v, 1, true);
        case EFI_IFR_DISPLAY_INT_DEC: {
          unsigned bits = static_cast<unsigned>(8 * bytes.size());
          bool negative = bits < 64 ? (v >> (bits - 1)) & 1 : (v >> 63) & 1;
          if (!negative) return Decimal(v);
          UINT64 magnitude = bits < 64 ? ((~v + 1) & ((UINT64{1} << bits) - 1)) : ~v + 1;
          return u"-" + Decimal(magnitude);
        }
        default:
          return Decimal(v);
      }
    }
    case EFI_IFR_DATE_OP:
      if (!ReadBytes(st, bytes) || bytes.size() < 4) return u"";
      return Padded(bytes[2], 2) + u"/" + Padded(bytes[3], 2) + u"/" + Padded(bytes[0] | (bytes[1] << 8), 4);
    case EFI_IFR_TIME_OP:
      if (!ReadBytes(st, bytes) || bytes.size() < 3) return u"";
      return Padded(bytes[0], 2) + u":" + Padded(bytes[1], 2) + u":" + Padded(bytes[2], 2);
    case EFI_IFR_STRING_OP: {
      if (!ReadBytes(st, bytes)) return u"";
      std::u16string s;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        CHAR16 c = static_cast<CHAR16>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
      }
      return s;
    }
    case EFI_IFR_ORDERED_LIST_OP: {
      if (!ReadBytes(st, bytes) || st.Options.empty() || st.MaxContainers == 0) return u"";
      size_t each = bytes.size() / st.MaxContainers;
      std::u16string s;
      for (size_t i = 0; each != 0 && i + each <= bytes.size(); i += each) {
        UINT64 v = LittleEndian(std::vector<UINT8>(bytes.begin() + i, bytes.begin() + i + each));
        if (v == 0) break;
        for (const IfrOption &o : st.Options) {
          if (o.Value == v) s += (s.empty() ? u"" : u", ") + Text(o.Text);
        }
      }
      return s;
    }
    default:
      return u"";
  }
}

std::string FormBrowser::Render() const {
  if (formset_ == nullptr) return "(no formset open)\n";
  std::string out = "[" + ToUtf8(FormsetTitle()) + " / " + ToUtf8(FormTitle()) + "]\n";
  const IfrStatement *sel = SelectionConst();
  for (const IfrStatement *st : Visible()) {
    std::u16string prompt = Text(st->Prompt);
    std::u16string value = ValueText(*st);
    std::u16string line = (st == sel && IsSelectable(*st)) ? u"> " : u"  ";
    line += prompt;
    std::u16string shown;
    switch (st->OpCode) {
      case EFI_IFR_ONE_OF_OP: shown = u"<" + value + u">"; break;
      case EFI_IFR_CHECKBOX_OP: shown = value == u"1" ? u"[X]" : u"[ ]"; break;
      case EFI_IFR_SUBTITLE_OP:
      case EFI_IFR_REF_OP:
      case EFI_IFR_ACTION_OP:
      case EFI_IFR_RESET_BUTTON_OP: break;
      default: shown = value; break;
    }
    if (st->OpCode == EFI_IFR_REF_OP) line = (st == sel && IsSelectable(*st) ? u"> " : u"  ") + (u"\u25ba" + prompt);
    if (!shown.empty()) {
      while (line.size() < 36) line.push_back(u' ');
      line += u" " + shown;
    }
    if (Grayed(*st)) line += u" (grayed)";
    out += ToUtf8(line) + "\n";
  }
  return out;
}

}  // namespace host
