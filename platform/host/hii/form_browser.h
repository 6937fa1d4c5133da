// The host form browser: what the platform's browser does with a formset,
// without drawing it. Tests and setup-sim drive it key by key through the
// methods below; drivers reach it through EFI_FORM_BROWSER2_PROTOCOL.
//
//   host::FormBrowser &b = host::HiiPlatform::Of(boot)->Browser();
//   b.Open(hiiHandle);                    // loads the varstores, opens the first form
//   b.SelectPrompt(u"Fast Boot");         // or MoveDown()/MoveUp()/SelectQuestion(id)
//   b.Activate();                         // Enter: toggles a checkbox, opens a ref, runs an action
//   b.SetValue(1);                        // picks a one-of option / numeric / checkbox value
//   b.LoadDefaults();                     // F9
//   b.Submit();                           // F10
//   b.Back();                             // Esc: previous form; on the top form leaves the formset
//   std::string screen = b.Render();      // the current form as text
//
// SendForm opens the formset of the given handles (the one with the GUID, or
// the first), then calls the session function (SetSession) which drives the
// browser until it returns; SendForm then leaves the formset, as Esc on the
// top form does, and returns. Without a session SendForm opens and leaves.
//
// What the browser does, as the platform's firmware does it:
// - Open: one ExtractConfig per buffer varstore that questions use,
//   "H&OFFSET=0&WIDTH=xxxx" for the whole store (H: lower-case header with
//   the driver handle's device path). EFI variable varstores are read with
//   GetVariable.
// - Only the varstores that a question of the formset binds are held; a
//   declared store that no question binds is neither loaded nor reached by
//   BrowserCallback.
// - Questions keep their values in a pending copy of each varstore; every
//   condition (suppress-if, gray-out-if, disable-if) is evaluated over the
//   pending values whenever the form is looked at.
// - Changes are counted per question: a value the user sets, that a
//   callback writes back through its Value, or that F9 gives. Bytes a driver
//   writes with BrowserCallback are shown and saved with the store, but on
//   their own are no change: they make Esc ask nothing and F10 save nothing.
// - Callbacks go to the EFI_HII_CONFIG_ACCESS_PROTOCOL on the driver handle,
//   for questions with the interactive flag, with ActionRequest set to 0:
//   a form opening: FORM_OPEN (zero value) for each, then RETRIEVE (value);
//   a value change: CHANGING (new value; an error other than EFI_UNSUPPORTED
//   refuses the change), then CHANGED; an action or ref selected: CHANGING
//   then CHANGED; after a successful submit: SUBMITTED for each question of
//   the formset that has a varstore; leaving a form (also for a form
//   opened from it): FORM_CLOSE; discard: CHANGED with the old
//   value for each question whose value changes back; F9: DEFAULT_STANDARD
//   (or the action of the default store) per question, and a value written
//   by a callback that returns EFI_SUCCESS is the default.
// - Action requests a successful callback returns are carried out after it:
//   SUBMIT, FORM_APPLY and QUESTION_APPLY submit; FORM_DISCARD discards;
//   FORM_SUBMIT_EXIT and FORM_DISCARD_EXIT do that and leave the form; EXIT
//   leaves the formset, dropping pending changes; RESET leaves the formset
//   and resets the system cold (SendForm with an ActionRequest pointer
//   hands RESET back to its caller instead).
// - Submit: when a question changed, one RouteConfig per varstore whose data
//   changed (by the question or by BrowserCallback), carrying an
//   OFFSET/WIDTH/VALUE element for every question of the store (first
//   occurrence, IFR order); when no question changed, nothing at all. (The
//   platform's browser routes every bound store then, changed or not; a
//   driver writes nothing for the unchanged ones.) A varstore whose RouteConfig fails keeps its pending changes; the
//   values it had stay the saved ones.
// - Defaults (F9): one ExtractConfig per varstore with an element per
//   question, then for every question of the formset whose disable-if does
//   not hold (suppressed and grayed ones included): the callback's value,
//   else its DEFAULT opcode for the default id, else a one-of option or
//   checkbox default flag, else the first option (one-of), the cleared box
//   (checkbox), the minimum (numeric).
// - BrowserCallback: reads ("OFFSET=..&WIDTH=..&VALUE=.." per question, no
//   header) or replaces the pending data of a varstore of the open formset
//   by GUID and name; EFI_BUFFER_TOO_SMALL with the size in bytes;
//   EFI_NOT_FOUND when no question of the open formset binds it (nor, with
//   HoldStoresOf, another formset of the session declares it).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/hii/ifr_formset.h"
#include "uefi/protocol/form_browser2.h"

namespace host {

class HiiPlatform;

// One visible statement of the current form.
struct BrowserStatement {
  UINT8 OpCode = 0;
  EFI_QUESTION_ID QuestionId = 0;  // 0 for statements that are not questions
  std::u16string Prompt;
  std::u16string Help;
  std::u16string Value;  // option text, "1"/"0" of a checkbox, number, date, text two; "" for refs and actions
  bool Grayed = false;   // gray-out-if holds, or the question is read-only
  bool Selectable = false;
};

struct BrowserOption {
  std::u16string Text;
  UINT64 Value = 0;
};

class FormBrowser {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  using Session = std::function<void(FormBrowser &)>;

  explicit FormBrowser(HiiPlatform &hii);
  FormBrowser(const FormBrowser &) = delete;
  FormBrowser &operator=(const FormBrowser &) = delete;
  ~FormBrowser();

  // --- protocol entry points ---
  EFI_STATUS SendForm(EFI_HII_HANDLE *handles, UINTN count, const EFI_GUID *formsetGuid, EFI_FORM_ID formId,
                      EFI_BROWSER_ACTION_REQUEST *actionRequest);
  EFI_STATUS BrowserCallback(UINTN *size, CHAR16 *data, BOOLEAN retrieve, const EFI_GUID *guid, const CHAR16 *name);
  void SetSession(Session session) { session_ = std::move(session); }

  // --- formset ---
  // Opens the formset with `formsetGuid` (null: the first) of a package
  // list, on form `formId` (0: the first). EFI_NOT_FOUND without one;
  // EFI_ALREADY_STARTED while a formset is open.
  EFI_STATUS Open(EFI_HII_HANDLE handle, const EFI_GUID *formsetGuid = nullptr, EFI_FORM_ID formId = 0);
  bool IsOpen() const { return formset_ != nullptr; }
  // Leaves the formset from any form: FORM_CLOSE, pending changes dropped.
  void Exit();
  const IfrFormset *Formset() const { return formset_; }
  EFI_HII_HANDLE HiiHandle() const { return handle_; }

  // --- the current form ---
  EFI_FORM_ID FormId() const;
  // How many forms Esc goes back through before it leaves the formset (1 on
  // the form the formset opened on).
  size_t FormDepth() const { return forms_.size(); }
  std::u16string FormTitle() const;
  std::u16string FormsetTitle() const;
  std::vector<BrowserStatement> Statements() const;  // visible statements, in order
  size_t Selected() const;                           // index into Statements(), or kNone
  bool MoveDown();                                   // to the next selectable statement
  bool MoveUp();
  bool Select(size_t index);
  bool SelectQuestion(EFI_QUESTION_ID id);
  bool SelectPrompt(std::u16string_view prompt);
  std::vector<BrowserOption> Options() const;  // visible options of the selected one-of
  // The IFR of the selected statement (ranges, flags, storage), or null.
  const IfrStatement *SelectedStatement() const { return SelectionConst(); }

  // --- keys ---
  // Enter on the selection: checkbox toggles, ref opens its form, action
  // runs, reset button loads its defaults; EFI_UNSUPPORTED for questions that
  // take a value (use SetValue), EFI_NOT_READY with nothing selected.
  EFI_STATUS Activate();
  // Sets the selected question (one-of: an option value; numeric: within
  // its range; checkbox: 0 or 1). EFI_ACCESS_DENIED when it is grayed.
  EFI_STATUS SetValue(UINT64 value);
  EFI_STATUS SetQuestionValue(EFI_QUESTION_ID id, UINT64 value);
  // Date, time and string questions take their value as bytes of the width.
  EFI_STATUS SetQuestionBytes(EFI_QUESTION_ID id, const std::vector<UINT8> &bytes);
  // Esc: leaves the form for the one it was opened from; on the top form
  // leaves the formset, unless changes are pending (EFI_NOT_READY: submit or
  // discard first, or Exit()).
  EFI_STATUS Back();
  EFI_STATUS LoadDefaults(EFI_DEFAULT_ID defaultId = EFI_HII_DEFAULT_CLASS_STANDARD);  // F9
  EFI_STATUS Submit();                                                                 // F10
  // Saves every store whose data differs from what was loaded, also when no
  // question changed (data a driver wrote with BrowserCallback): what a
  // front page's "save and exit" does, as the platform's exit service saves
  // what the browser holds.
  EFI_STATUS SubmitChangedStores();
  // A varstore a save could not store, with the status it got.
  struct SubmitFailure {
    std::string Varstore;
    EFI_STATUS Status;
  };
  // Every varstore a Submit of this browser failed to store, in order (a
  // Submit that the driver starts through the exit service included), so
  // that the front end can tell the user what failed.
  const std::vector<SubmitFailure> &SubmitFailures() const { return submitFailures_; }
  void Discard();
  bool HasPendingChanges() const;

  // The current value of a question (false when it has none).
  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const;
  // The pending bytes of a varstore the browser holds, by name, or null.
  const std::vector<UINT8> *PendingData(std::string_view varstoreName) const;

  // The current form as text: a title line, then one line per visible
  // statement: "> " on the selected line, the prompt, the value ("<text>"
  // for one-of, "[X]"/"[ ]" for checkboxes), " (grayed)" when grayed.
  std::string Render() const;

  // The language texts are shown in: PlatformLang's best match when the
  // formset opened, else the first language of the package list.
  // SetLanguage overrides it ("" returns to PlatformLang).
  void SetLanguage(std::string language) { language_ = std::move(language); }

  // A Setup front page shows several formsets as tabs of one browser
  // session that loads and saves their data together. With this set (before
  // Open), the buffer varstores that questions of the formsets of these
  // package lists bind are held beside the open formset's own (its handle in the list is
  // passed over): each loaded whole with one ExtractConfig through config
  // routing, reached by BrowserCallback (GUID and name) when the open
  // formset declares no such store, counted by HasPendingChanges, reset by
  // Discard and, when changed, saved by Submit with one RouteConfig of the
  // whole store, which routing hands to the driver of that formset. The first
  // declaration of a GUID and name wins: the open formset's, then the lists
  // in the order given. Dropped at Exit. An empty list holds none.
  void HoldStoresOf(std::vector<EFI_HII_HANDLE> handles) { heldHandles_ = std::move(handles); }

  // A Setup front page moves between its tabs without a save: the pending
  // data of the session's stores goes with it. PendingStores gives every
  // held store whose pending bytes differ from the saved ones; after the
  // next Open, CarryPendingStores puts them back into the stores of the same
  // GUID and name that the new formset holds (those a question changed
  // count as changes there too). The saved bytes are those the new Open
  // loaded.
  struct CarriedStore {
    EFI_GUID Guid;
    std::string Name;
    std::vector<UINT8> Pending;
    bool QuestionChanged = false;
  };
  std::vector<CarriedStore> PendingStores() const;
  void CarryPendingStores(const std::vector<CarriedStore> &carried);

 private:
  struct Store {
    const IfrVarstore *Decl = nullptr;
    std::vector<UINT8> Saved;
    std::vector<UINT8> Pending;
    bool Used = false;     // some question is bound to it
    bool Carried = false;  // a question changed it before a tab switch (CarryPendingStores)
    // The device path of the driver handle of another formset of the
    // session whose store this is; null for the open formset's stores.
    const std::vector<UINT8> *OtherPath = nullptr;
  };
  // The formsets of a package list whose stores are held, and its path.
  struct HeldList {
    std::vector<IfrFormset> Formsets;
    std::vector<UINT8> DevicePath;
  };

  Store *StoreOf(EFI_VARSTORE_ID id);  // the open formset's stores only
  // The stores the browser holds (bound ones and those of HoldStoresOf);
  // with `declared`, also the open formset's stores no question binds.
  Store *FindStore(const EFI_GUID *guid, const CHAR16 *name, bool declared = false);
  void AddHeldStores();
  const Store *StoreOf(EFI_VARSTORE_ID id) const;
  std::u16string HeaderOf(const Store &store) const;
  std::u16string Elements(const Store &store, bool withValues) const;
  std::vector<const IfrStatement *> QuestionsOf(const Store &store) const;
  bool HeldWhole(const Store &store) const;  // another formset's store, held as one element
  bool Changed(const Store &store) const;    // a touched question of it differs from the saved bytes
  void LoadStores();
  EFI_STATUS SubmitStore(Store &store);
  EFI_STATUS SubmitStores(bool withoutChangedQuestion);

  const IfrForm *CurrentForm() const;
  std::vector<const IfrStatement *> Visible() const;
  bool Hidden(const IfrStatement &st) const;
  bool Disabled(const IfrStatement &st) const;
  bool Grayed(const IfrStatement &st) const;
  bool Holds(const IfrCondition *c) const;
  bool IsSelectable(const IfrStatement &st) const;
  void FixSelection();
  const IfrStatement *&Selection();
  const IfrStatement *SelectionConst() const;

  bool ReadBytes(const IfrStatement &st, std::vector<UINT8> &bytes) const;
  void WriteBytes(const IfrStatement &st, const std::vector<UINT8> &bytes);
  UINT8 ValueType(const IfrStatement &st) const;
  EFI_IFR_TYPE_VALUE ValueOf(const IfrStatement &st) const;
  EFI_STATUS Callback(EFI_BROWSER_ACTION action, const IfrStatement &st, EFI_IFR_TYPE_VALUE &value);
  EFI_STATUS Change(const IfrStatement &st, std::vector<UINT8> bytes);
  EFI_STATUS SelectCallbacks(const IfrStatement &st);
  void OpenForm();   // FORM_OPEN and RETRIEVE for the form on top
  void CloseForm();  // FORM_CLOSE for the form on top
  void LeaveForm();  // back to the previous form, or out of the formset
  void RunRequests();
  void Leave(bool reset);
  std::vector<const IfrStatement *> InteractiveOf(const IfrForm &form) const;

  std::u16string Text(EFI_STRING_ID id) const;
  std::u16string ValueText(const IfrStatement &st) const;
  std::string Language() const;

  HiiPlatform &hii_;
  Session session_;
  std::vector<IfrFormset> formsets_;
  const IfrFormset *formset_ = nullptr;
  EFI_HII_HANDLE handle_ = nullptr;
  EFI_HANDLE driverHandle_ = nullptr;
  std::vector<UINT8> devicePath_;
  std::vector<Store> stores_;
  std::map<EFI_QUESTION_ID, std::vector<UINT8>> local_;  // questions without a varstore
  std::set<const IfrStatement *> touched_;               // questions the user or a callback's value changed
  std::vector<EFI_FORM_ID> forms_;                       // the current form last
  std::vector<const IfrStatement *> selections_;         // the selection on each of those forms
  std::vector<EFI_BROWSER_ACTION_REQUEST> toRun_;        // what the callbacks asked for, not yet carried out
  bool inRequests_ = false;
  bool resetOnRequest_ = true;
  std::vector<SubmitFailure> submitFailures_;
  std::vector<EFI_HII_HANDLE> heldHandles_;
  std::vector<HeldList> heldLists_;  // reserved before filling: stores point into it
  bool resetRequested_ = false;
  std::string language_;
  std::string shownLanguage_;  // chosen when the formset opened
};

}  // namespace host
