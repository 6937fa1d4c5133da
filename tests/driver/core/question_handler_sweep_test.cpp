// Every row of the question table reached through Callback, as the browser
// selects the question, with each allocation made to fail in turn. A run
// either ends as the run without a failure ends (each variable and each
// pending varstore then as it was before or as that run left it), or it
// reports one of the row's failure statuses and leaves every variable, the
// browser's pending data and the pending password changes as they were. In
// both cases nothing stays allocated (unless the machine restarted), and no
// freed buffer holds a typed password.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/question_table.h"
#include "driver/hii/browser_data.h"
#include "driver/machine_data/pending_edits.h"
#include "tests/support/feature_byte_text.h"
#include "tests/support/security_fixture.h"

namespace {

constexpr char16_t kAdminPassword[] = u"Qz7!kLm2";
constexpr char16_t kPowerOnPassword[] = u"Hp3$wEr5";
constexpr char16_t kNewPassword[] = u"Vb4#tRw9";
constexpr EFI_QUESTION_ID kTimeoutQuestion = question_id::kDataTransferTimeout;  // Main, default 30
constexpr EFI_FORM_ID kMachineDataForm = 0x7;
constexpr EFI_FORM_ID kBootOptionsForm = 0x2;

class QuestionSweep;
using Step = void (*)(QuestionSweep &);

struct Row {
  const char *name;
  EFI_QUESTION_ID id;
  const EFI_GUID *formset;
  EFI_FORM_ID form;
  Step setup;                        // once, before the run without a failure
  Step prepare;                      // before every run: what the user will type
  std::vector<EFI_STATUS> failures;  // statuses a failed allocation may give
  bool allocates;                    // the handler allocates at all
  bool changes;                      // a run without a failure changes variables, pending data or passwords
  // Variables whose names end so are copies another service derives from
  // what the handler left: any value will do.
  const char16_t *derived = nullptr;
};

// gtest names the row in test listings and failures.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// What one run left behind.
struct Outcome {
  EFI_STATUS status = EFI_SUCCESS;
  bool reset = false;
  std::map<std::pair<std::u16string, std::string>, std::vector<UINT8>> variables;
  std::map<std::string, std::vector<UINT8>> pending;
  BOOLEAN passwordsChanged = FALSE;
  size_t keptBlocks = 0;  // pool blocks of the driver's pending edits
};

std::string GuidKey(const EFI_GUID &guid) { return std::string(reinterpret_cast<const char *>(&guid), sizeof(guid)); }
std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

class QuestionSweep : public SecurityTest, public ::testing::WithParamInterface<Row> {
 public:
  // One callback of the formset's config access, as for a selection.
  EFI_STATUS Callback(const EFI_GUID &formset, EFI_QUESTION_ID id) {
    for (UINTN i = 0; i < kFormsetCount; ++i) {
      FormsetPrivate &record = gDriver.Formsets[i];
      if (!GuidEquals(record.FormsetGuid, formset)) continue;
      EFI_IFR_TYPE_VALUE value = {};
      EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
      return record.ConfigAccess.Callback(&record.ConfigAccess, EFI_BROWSER_ACTION_CHANGING, id, EFI_IFR_TYPE_UNDEFINED,
                                          &value, &request);
    }
    return EFI_NOT_FOUND;
  }
  void Open(const EFI_GUID &formset, EFI_FORM_ID form = 0) {
    if (Browser().IsOpen()) Browser().Exit();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(formset), &formset, form));
  }
  void TypeText(const std::u16string &text) {
    platform::DialogAnswer answer{EFI_SUCCESS, 0, text.c_str()};
    ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &answer));
  }
  void SetTimeout(UINT64 value) { ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(kTimeoutQuestion, value)); }
  // A password created through the Security form and saved.
  void CreateAndSave(const std::u16string &prompt, const std::u16string &password) {
    OpenSecurity();
    Type({password, password});
    ASSERT_EQ(EFI_SUCCESS, Press(prompt));
    SaveWithAChangedSetting();
  }
  using SecurityTest::Browser;
  using SecurityTest::SetSecurityOption;
  using SecurityTest::Type;

  Outcome Snapshot() {
    Outcome o;
    for (const host::Variable &v : Machine().Variables().All()) o.variables[{v.name, GuidKey(v.guid)}] = v.data;
    for (const SetupVarstore &store : kSetupVarstores) {
      std::string name = Narrow(store.Name);
      if (const std::vector<UINT8> *data = Browser().PendingData(name)) o.pending[name] = *data;
    }
    // The driver's mark of pending changes in the browser's SetupMiscMemFlags
    // (bit 7 of byte 0) is its own bookkeeping, set when it can be.
    auto flags = o.pending.find("SetupMiscMemFlags");
    if (flags != o.pending.end() && !flags->second.empty()) flags->second[0] &= 0x7F;
    // Edits the driver keeps pending (the browser holds no copy of those
    // variables); each keeps one pool block.
    for (const PendingVariableEdit &edit : gDriver.PendingEdits) {
      if (edit.Guid == nullptr) continue;
      o.pending["driver " + Narrow(edit.Name)] = std::vector<UINT8>(edit.Data, edit.Data + edit.Size);
      ++o.keptBlocks;
    }
    o.passwordsChanged = gDriver.PasswordsChanged;
    return o;
  }

  // Puts back the variables and the password state, opens the row's form
  // afresh (the browser reloads its pending data) and forgets dialogs and
  // scripts.
  void Restore(const Row &row, const std::vector<host::Variable> &variables, BOOLEAN passwordsChanged) {
    Machine().Variables().Assign(variables);
    DropPendingEdits();
    Service()->ApplyPendingChanges(FALSE, Service());
    gDriver.PasswordsChanged = passwordsChanged;
    Open(*row.formset, row.form);
    platform::ClearShownDialogs(popups_);
    platform::ClearShownPasswordDialogs(passwords_);
  }

  // Prepares Row and makes its callback with the nth allocation failing (0:
  // none); Before receives the state the callback started from, Hit whether
  // the failure was reached.
  Outcome Run(const Row &row, uint64_t nth, Outcome *before, size_t *leaked, bool *hit) {
    row.prepare(*this);
    *before = Snapshot();
    size_t live = Pool().LiveBlocks();
    if (nth != 0) Pool().FailAllocation(nth);
    Outcome o;
    o.reset = RunUntilReset([&] { o.status = Callback(*row.formset, row.id); });
    *hit = Pool().InjectedFailures() != 0;
    Pool().ClearFailures();
    Outcome state = Snapshot();
    *leaked = Pool().LiveBlocks() - live - (state.keptBlocks - before->keptBlocks);
    o.variables = std::move(state.variables);
    o.pending = std::move(state.pending);
    o.passwordsChanged = state.passwordsChanged;
    return o;
  }
};

// The parts of Now that are neither as Before nor as Clean left them.
bool Derived(const std::string &, const char16_t *) { return false; }
bool Derived(const std::pair<std::u16string, std::string> &key, const char16_t *suffix) {
  if (suffix == nullptr) return false;
  std::u16string end(suffix);
  return key.first.size() >= end.size() && key.first.compare(key.first.size() - end.size(), end.size(), end) == 0;
}

template <class Map>
std::vector<std::string> Strays(const Map &before, const Map &clean, const Map &now,
                                const char16_t *derived = nullptr) {
  std::vector<std::string> strays;
  auto describe = [](const auto &key) {
    if constexpr (std::is_same_v<std::decay_t<decltype(key)>, std::string>) {
      return key;
    } else {
      return Narrow(key.first);
    }
  };
  auto valueIn = [](const Map &m, const auto &key) -> std::optional<std::vector<UINT8>> {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  Map keys = before;
  keys.insert(clean.begin(), clean.end());
  keys.insert(now.begin(), now.end());
  for (const auto &[key, unused] : keys) {
    if (Derived(key, derived)) continue;
    auto value = valueIn(now, key);
    if (value != valueIn(before, key) && value != valueIn(clean, key)) strays.push_back(describe(key));
  }
  return strays;
}

template <class Map>
std::vector<std::string> Changes(const Map &before, const Map &now) {
  return Strays(before, before, now);
}

TEST_P(QuestionSweep, EachAllocationFailureGivesTheStatedOutcome) {
  const Row &row = GetParam();
  // The Security form shows the password actions once the platform has
  // signalled that Setup's information is ready; the other rows do without
  // the System Information fill it sets off (and get the full access the
  // signal gives without an Administrator password directly).
  bool security = GuidEquals(*row.formset, kSecurityFormsetGuid);
  StartSetup(security);
  if (!security) AllowSettingChanges();
  Open(*row.formset, row.form);
  if (row.setup != nullptr) row.setup(*this);
  std::vector<host::Variable> variables = Machine().Variables().All();
  BOOLEAN passwordsChanged = gDriver.PasswordsChanged;
  Restore(row, variables, passwordsChanged);
  // The first run registers the question table and fills whatever the
  // driver keeps after a first success; the second is the one to compare with.
  Outcome before;
  size_t leaked = 0;
  bool hit = false;
  Run(row, 0, &before, &leaked, &hit);
  Restore(row, variables, passwordsChanged);
  uint64_t allocations = Pool().AllocationCount();
  Outcome clean = Run(row, 0, &before, &leaked, &hit);
  allocations = Pool().AllocationCount() - allocations;
  EXPECT_EQ(0u, leaked);
  EXPECT_EQ(EFI_SUCCESS, clean.status);
  bool changed = !Changes(before.variables, clean.variables).empty() ||
                 !Changes(before.pending, clean.pending).empty() || before.passwordsChanged != clean.passwordsChanged;
  EXPECT_EQ(row.changes, changed);
  Restore(row, variables, passwordsChanged);

  // Handlers that walk every varstore repeat the same few allocation sites
  // for each: past the first kEach allocations a stride keeps the run count
  // near kEach more, spread to the end of the walk.
  constexpr uint64_t kEach = 40;
  uint64_t stride = allocations > 2 * kEach ? (allocations - kEach + kEach - 1) / kEach : 1;
  uint64_t hits = 0;
  for (uint64_t nth = 1; nth < 100000; nth += nth < kEach ? 1 : stride) {
    Outcome now = Run(row, nth, &before, &leaked, &hit);
    if (!hit) break;
    ++hits;
    if (!now.reset) EXPECT_EQ(0u, leaked) << "allocation " << nth;
    bool asClean = now.status == clean.status && now.reset == clean.reset;
    if (asClean) {
      EXPECT_EQ(std::vector<std::string>(), Strays(before.variables, clean.variables, now.variables, row.derived))
          << "allocation " << nth;
      EXPECT_EQ(std::vector<std::string>(), Strays(before.pending, clean.pending, now.pending)) << "allocation " << nth;
      EXPECT_TRUE(now.passwordsChanged == before.passwordsChanged || now.passwordsChanged == clean.passwordsChanged);
    } else {
      bool stated = false;
      for (EFI_STATUS s : row.failures) stated |= now.status == s;
      EXPECT_TRUE(stated && !now.reset) << "allocation " << nth << ": status " << std::hex << now.status
                                        << (now.reset ? " and a reset" : "");
      EXPECT_EQ(std::vector<std::string>(), Changes(before.variables, now.variables)) << "allocation " << nth;
      EXPECT_EQ(std::vector<std::string>(), Changes(before.pending, now.pending)) << "allocation " << nth;
      EXPECT_EQ(before.passwordsChanged, now.passwordsChanged) << "allocation " << nth;
    }
    Restore(row, variables, passwordsChanged);
    if (HasFailure()) break;  // the first faulty run tells enough
  }
  if (row.allocates) {
    EXPECT_GT(hits, 0u);
  } else {
    EXPECT_EQ(0u, hits);
  }
}

void Nothing(QuestionSweep &) {}
void TypeSerial(QuestionSweep &t) { t.TypeText(u"SWEPT"); }
void TypeTag(QuestionSweep &t) { t.TypeText(u"TAG-0042"); }
void TypeBuildId(QuestionSweep &t) { t.TypeText(u"RW16G2-2026.12-B07"); }
void TypeFeatureByte(QuestionSweep &t) { t.TypeText(WithFeatureByteCheck(u"3D4B7M")); }
void TypeNewAdmin(QuestionSweep &t) { t.Type({kAdminPassword, kAdminPassword}); }
void TypeNewPowerOn(QuestionSweep &t) { t.Type({kPowerOnPassword, kPowerOnPassword}); }
void TypeAdminChange(QuestionSweep &t) { t.Type({kAdminPassword, kNewPassword, kNewPassword}); }
void TypePowerOnChange(QuestionSweep &t) { t.Type({kPowerOnPassword, kNewPassword, kNewPassword}); }

void PendingTimeout(QuestionSweep &t) { t.SetTimeout(45); }
// Custom defaults hold 45, the stored value is 60.
void CustomDefaultsSaved(QuestionSweep &t) {
  t.SetTimeout(45);
  ASSERT_EQ(EFI_SUCCESS, t.Callback(kMainFormsetGuid, question_id::kSaveCustomDefaults));
  t.SetTimeout(60);
  ASSERT_EQ(EFI_SUCCESS, t.Browser().Submit());
}
void TimeoutStored(QuestionSweep &t) {
  t.SetTimeout(45);
  ASSERT_EQ(EFI_SUCCESS, t.Browser().Submit());
}
void SecurityChanged(QuestionSweep &t) { t.SetSecurityOption(0, 1); }
void AdminSet(QuestionSweep &t) { t.CreateAndSave(u"Create BIOS Administrator Password", kAdminPassword); }
void PowerOnSet(QuestionSweep &t) { t.CreateAndSave(u"Create POST Power-On Password", kPowerOnPassword); }

const EFI_GUID *const kMain = &kMainFormsetGuid;
const EFI_GUID *const kSecurity = &kSecurityFormsetGuid;
const EFI_GUID *const kAdvanced = &kAdvancedFormsetGuid;
const EFI_GUID *const kDrivers = &kUefiDriversFormsetGuid;

// Statuses an allocation failure may give. The editors: no buffer, no
// pending data from the browser, no title for the dialog. The password
// actions: a dialog or the service out of memory, a box shown (EFI_SUCCESS),
// and for a create the jumper check that could not read its data.
const std::vector<EFI_STATUS> kEditorFailures = {EFI_OUT_OF_RESOURCES, EFI_NOT_FOUND, EFI_BAD_BUFFER_SIZE};
const std::vector<EFI_STATUS> kCreateFailures = {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER, EFI_SUCCESS};
const std::vector<EFI_STATUS> kChangeFailures = {EFI_OUT_OF_RESOURCES, EFI_SUCCESS};
// The actions that restart: a failure keeps the user in Setup.
const std::vector<EFI_STATUS> kStayInSetup = {EFI_SUCCESS};

const Row kRows[] = {
    {"SystemDiagnostics", question_id::kSystemDiagnostics, kMain, 0, nullptr, Nothing, {}, true, false},
    {"LocalMediaUpdate", question_id::kLocalMediaUpdate, kMain, 0, nullptr, Nothing, {}, true, false},
    // clang-format off
    {"SaveCustomDefaults", question_id::kSaveCustomDefaults, kMain, 0, nullptr, PendingTimeout, {}, true, true, u"_CUSTOM"},
    // clang-format on
    {"ApplyCustomDefaults", question_id::kApplyCustomDefaults, kMain, 0, CustomDefaultsSaved, Nothing, {}, true, true},
    {"ApplyFactoryDefaults", question_id::kApplyFactoryDefaults, kMain, 0, TimeoutStored, Nothing, {}, true, true},
    {"RestoreSecurityEntry", question_id::kRestoreSecurity, kSecurity, 0, SecurityChanged, Nothing, kStayInSetup, true,
     true},
    {"RestoreSecurityYes", question_id::kRestoreSecurityConfirm, kSecurity, 0, SecurityChanged, Nothing, kStayInSetup,
     true, true},
    {"IgnoreChanges", question_id::kIgnoreChanges, kMain, 0, nullptr, PendingTimeout, {}, false, false},
    // The save reads and routes the small varstores through the stack.
    {"SaveChanges", question_id::kSaveChanges, kMain, 0, nullptr, PendingTimeout, kStayInSetup, false, true},
    {"AssetTag", question_id::kAssetTag, kSecurity, 0, nullptr, TypeTag, kEditorFailures, true, true},
    {"OwnershipTag", question_id::kOwnershipTag, kSecurity, 0, nullptr, TypeTag, kEditorFailures, true, true},
    // clang-format off
    {"CreateAdminPassword", question_id::kCreateAdminPassword, kSecurity, 0, nullptr, TypeNewAdmin, kCreateFailures, true, true},
    {"CreatePowerOnPassword", question_id::kCreatePowerOnPassword, kSecurity, 0, nullptr, TypeNewPowerOn, kCreateFailures, true, true},
    {"ChangeAdminPassword", question_id::kChangeAdminPassword, kSecurity, 0, AdminSet, TypeAdminChange, kChangeFailures, true, true},
    {"ChangePowerOnPassword", question_id::kChangePowerOnPassword, kSecurity, 0, PowerOnSet, TypePowerOnChange, kChangeFailures, true, true},
    // clang-format on
    {"OptionRomPolicy", question_id::kOptionRomPolicy, kAdvanced, 0, nullptr, Nothing, {}, false, false},
    {"OptionRomManagement", question_id::kOptionRomManagement, kDrivers, 0, nullptr, Nothing, kStayInSetup, false,
     false},
    {"FastBoot", question_id::kFastBoot, kAdvanced, kBootOptionsForm, nullptr, Nothing, {EFI_NOT_FOUND}, true, false},
    {"FeatureByte", question_id::kFeatureByte, kMain, kMachineDataForm, nullptr, TypeFeatureByte, kEditorFailures, true,
     true},
    {"BuildId", question_id::kBuildId, kMain, kMachineDataForm, nullptr, TypeBuildId, kEditorFailures, true, true},
    {"SerialNumber", question_id::kSerialNumber, kMain, kMachineDataForm, nullptr, TypeSerial, kEditorFailures, true,
     true},
    {"SkuNumber", question_id::kSkuNumber, kMain, kMachineDataForm, nullptr, TypeSerial, kEditorFailures, true, true},
    // clang-format off
    {"ProductFamily", question_id::kProductFamily, kMain, kMachineDataForm, nullptr, TypeSerial, kEditorFailures, true, true},
    {"SystemBoardCtNumber", question_id::kSystemBoardCtNumber, kMain, kMachineDataForm, nullptr, TypeSerial, kEditorFailures, true, true},
    {"ProductName", question_id::kProductName, kMain, kMachineDataForm, nullptr, TypeSerial, kEditorFailures, true, true},
    // clang-format on
};

// The table above covers the question table row for row.
TEST(QuestionSweepRows, FollowTheQuestionTable) {
  ASSERT_EQ(std::size(kRows), kQuestionHandlerCount);
  for (UINTN i = 0; i < kQuestionHandlerCount; ++i) EXPECT_EQ(kQuestionHandlers[i].QuestionId, kRows[i].id) << i;
}

INSTANTIATE_TEST_SUITE_P(QuestionTable, QuestionSweep, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
