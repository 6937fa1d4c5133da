// What the browser shows of the built formsets for given flag and setting
// bytes: the suppress, gray-out and disable conditions evaluated through the
// host IFR model over varstore contents, the way the form browser does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "platform/host/hii/ifr_formset.h"

namespace {

// One formset parsed by the host IFR model, with a zero-filled buffer per
// declared varstore standing for the browser's current values.
class FormView : public host::ExpressionContext {
 public:
  explicit FormView(const UINT8 *array) {
    std::vector<host::IfrFormset> sets;
    const UINT32 size = array[0] | array[1] << 8 | array[2] << 16 | static_cast<UINT32>(array[3]) << 24;
    EXPECT_EQ(host::ParseFormsPackage(array + 4, size - 4, sets), EFI_SUCCESS);
    EXPECT_EQ(sets.size(), 1u);
    formset_ = std::move(sets.front());
    for (const host::IfrVarstore &v : formset_.Varstores) values_[v.Name].assign(v.Size, 0);
  }

  void Set(const std::string &varstore, size_t offset, UINT8 value) {
    ASSERT_TRUE(values_.count(varstore)) << varstore;
    ASSERT_LT(offset, values_[varstore].size()) << varstore;
    values_[varstore][offset] = value;
  }

  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const override {
    const host::IfrStatement *q = formset_.FindQuestion(id);
    if (q == nullptr || q->VarStoreId == 0) return false;
    const host::IfrVarstore *v = formset_.FindVarstore(q->VarStoreId);
    if (v == nullptr) return false;
    const std::vector<UINT8> &bytes = values_.at(v->Name);
    value = 0;
    for (size_t i = 0; i < q->Width && q->VarOffset + i < bytes.size(); i++) {
      value |= static_cast<UINT64>(bytes[q->VarOffset + i]) << (8 * i);
    }
    return true;
  }

  struct Line {
    EFI_STRING_ID Prompt;
    EFI_STRING_ID Value;  // second text of a text statement
    EFI_QUESTION_ID Question;
    bool Grayed;
  };

  // The statements of a form that the browser shows, in order.
  std::vector<Line> Shown(EFI_FORM_ID formId) const {
    std::vector<Line> lines;
    const host::IfrForm *form = formset_.FindForm(formId);
    EXPECT_NE(form, nullptr) << "form 0x" << std::hex << formId;
    if (form == nullptr) return lines;
    for (const host::IfrStatement &s : form->Statements) {
      bool hidden = false, grayed = false;
      for (const host::IfrCondition *c : s.Conditions) {
        UINT64 result = 0;
        if (!host::EvaluateExpression(c->Expression, *this, result) || result == 0) continue;
        if (c->Kind == host::ConditionKind::GrayOut)
          grayed = true;
        else
          hidden = true;
      }
      if (!hidden) lines.push_back({s.Prompt, s.TextTwo, s.IsQuestion ? s.QuestionId : EFI_QUESTION_ID{0}, grayed});
    }
    return lines;
  }

  // The shown line with this prompt (or, for prompt 0, this value string).
  const Line *Find(EFI_FORM_ID form, EFI_STRING_ID prompt, EFI_STRING_ID value = 0) const {
    lines_ = Shown(form);
    for (const Line &l : lines_) {
      if (l.Prompt == prompt && (value == 0 || l.Value == value)) return &l;
    }
    return nullptr;
  }
  bool IsShown(EFI_FORM_ID form, EFI_STRING_ID prompt, EFI_STRING_ID value = 0) const {
    return Find(form, prompt, value) != nullptr;
  }
  bool IsGrayed(EFI_FORM_ID form, EFI_STRING_ID prompt) const {
    const Line *l = Find(form, prompt);
    EXPECT_NE(l, nullptr) << "prompt " << prompt << " not shown";
    return l != nullptr && l->Grayed;
  }
  size_t CountShown(EFI_FORM_ID form, EFI_QUESTION_ID first, EFI_QUESTION_ID last) const {
    size_t n = 0;
    for (const Line &l : Shown(form)) n += l.Question >= first && l.Question <= last;
    return n;
  }

 private:
  host::IfrFormset formset_;
  std::map<std::string, std::vector<UINT8>> values_;
  mutable std::vector<Line> lines_;
};

// Main with every flag byte as the driver creates it (all 0).
TEST(MainConditions, FlagsAllZero) {
  FormView main(kMainForms);
  const std::vector<FormView::Line> info = main.Shown(0x2);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front().Prompt, 394);   // "BASIC SYSTEM INFORMATION"
  EXPECT_FALSE(main.IsShown(0x2, 279));  // no "System Information" heading
  EXPECT_TRUE(main.IsShown(0x2, 397));   // "Show Advanced System Information"
  EXPECT_FALSE(main.IsShown(0x2, 334));  // processor lines
  EXPECT_FALSE(main.IsShown(0x2, 335));
  EXPECT_FALSE(main.IsShown(0x3, 418));  // PROCESSOR 1 heading
  for (EFI_STRING_ID slot = 357; slot <= 371; slot += 2) EXPECT_FALSE(main.IsShown(0x3, slot, slot - 1));
  EXPECT_FALSE(main.IsShown(0x1, 426));   // "Set Machine Unique Data"
  EXPECT_TRUE(main.IsGrayed(0x1, 340));   // "Update System BIOS"
  EXPECT_TRUE(main.IsGrayed(0x8, 428));   // "Asset Tracking Number"
  EXPECT_TRUE(main.IsGrayed(0xC, 438));   // date
  EXPECT_FALSE(main.IsGrayed(0x1, 427));  // "System IDs" follows its own flag
  EXPECT_TRUE(main.IsShown(0x1, 437));
  EXPECT_FALSE(main.IsShown(0xC, 0));  // hidden flag questions never show

  main.Set("SecurtiyMemFlags", 7, 1);
  main.Set("SetupMiscMemFlags", 0, 1);
  EXPECT_FALSE(main.IsGrayed(0x1, 426));
  EXPECT_FALSE(main.IsGrayed(0x1, 340));
  main.Set("MudAndSysIdsDisplay", 0, 1);
  EXPECT_TRUE(main.IsGrayed(0x1, 426));
}

// Feature Byte continuation lines (values 389..393) by the number of lines
// in SetupMemFlags byte 1 (Q26); the basic page shows them only while Q2F
// (SetupMemFlags byte 2) is non-zero.
TEST(MainConditions, FeatureByteLines) {
  struct Case {
    UINT8 Lines;
    UINT8 SinglePage;
    EFI_FORM_ID Form;
    std::vector<EFI_STRING_ID> Shown;
  };
  const Case cases[] = {
      {0, 0, 0x3, {389, 390, 391, 392, 393}},
      {3, 0, 0x3, {389, 390, 391}},
      {1, 0, 0x3, {389}},
      {5, 0, 0x3, {389, 390, 391, 392, 393}},
      {0, 0, 0x2, {}},
      {3, 0, 0x2, {}},
      {0, 1, 0x2, {389, 390, 391, 392, 393}},
      {3, 1, 0x2, {389, 390, 391}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "Q26=" << int(c.Lines) << " Q2F=" << int(c.SinglePage) << " form " << c.Form);
    FormView main(kMainForms);
    main.Set("SetupMemFlags", 1, c.Lines);
    main.Set("SetupMemFlags", 2, c.SinglePage);
    std::vector<EFI_STRING_ID> shown;
    for (const FormView::Line &l : main.Shown(c.Form)) {
      if (l.Value >= 389 && l.Value <= 393) shown.push_back(l.Value);
    }
    EXPECT_EQ(shown, c.Shown);
  }
}

// Memory-slot lines of the first processor (labels 357..371) by the number
// of memory devices (Q2E, a 16-bit count in VoCpuFlags bytes 2-3).
TEST(MainConditions, MemorySlotLines) {
  struct Case {
    UINT8 Devices;
    size_t Lines;
  };
  for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{8, 8}, Case{9, 8}}) {
    SCOPED_TRACE(int(c.Devices));
    FormView main(kMainForms);
    main.Set("VoCpuFlags", 0, 1);  // first processor present
    main.Set("VoCpuFlags", 2, c.Devices);
    size_t lines = 0;
    for (EFI_STRING_ID slot = 357; slot <= 371; slot += 2) lines += main.IsShown(0x3, slot, slot - 1);
    EXPECT_EQ(lines, c.Lines);
  }
  FormView main(kMainForms);
  main.Set("VoCpuFlags", 2, 8);  // devices but no processor
  EXPECT_FALSE(main.IsShown(0x3, 357, 356));
}

TEST(MainConditions, NetworkUpdatePreferences) {
  FormView main(kMainForms);
  EXPECT_FALSE(main.IsShown(0x8011, 217));  // "BIOS Source" while network updates are off
  main.Set("VoNetUpdateBiosViaNetwork", 0, 1);
  EXPECT_TRUE(main.IsShown(0x8011, 217));
  EXPECT_TRUE(main.IsGrayed(0x8013, 259));   // "IPv4 Address" with "Automatic"
  EXPECT_FALSE(main.IsGrayed(0x8013, 251));  // "DNS Configuration"
  main.Set("VoNetworkTransferOptIpConfigMethods", 0, 1);
  EXPECT_FALSE(main.IsGrayed(0x8013, 259));
  EXPECT_TRUE(main.IsGrayed(0x8013, 251));
  main.Set("FactoryConfigFlags", 14, 1);
  EXPECT_FALSE(main.IsShown(0xA, 215));  // "Allow BIOS Updates Using a Network"
}

// Create versus Change password actions by SetupMiscMemFlags bytes 1 and 2.
TEST(SecurityConditions, PasswordActions) {
  struct Case {
    UINT8 Admin, PowerOn;
    bool CreateAdmin, ChangeAdmin, CreatePowerOn, ChangePowerOn, RestoreLink, RestoreAction, PoliciesGrayed;
  };
  const Case cases[] = {
      {0, 0, true, false, true, false, true, false, true},
      {1, 0, false, true, true, false, false, true, false},
      {0, 1, true, false, false, true, true, false, false},
      {1, 1, false, true, false, true, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "admin " << int(c.Admin) << " power-on " << int(c.PowerOn));
    FormView security(kSecurityForms);
    security.Set("SetupMiscMemFlags", 1, c.Admin);
    security.Set("SetupMiscMemFlags", 2, c.PowerOn);
    EXPECT_EQ(security.IsShown(0x1, 442), c.CreateAdmin);
    EXPECT_EQ(security.IsShown(0x1, 443), c.ChangeAdmin);
    EXPECT_EQ(security.IsShown(0x1, 444), c.CreatePowerOn);
    EXPECT_EQ(security.IsShown(0x1, 445), c.ChangePowerOn);
    size_t links = 0, actions = 0;
    for (const FormView::Line &l : security.Shown(0x1)) {
      links += l.Question == 0x0007;
      actions += l.Question == question_id::kRestoreSecurity;
    }
    EXPECT_EQ(links == 1, c.RestoreLink);
    EXPECT_EQ(actions == 1, c.RestoreAction);
    EXPECT_EQ(security.IsGrayed(0x1, 543), c.PoliciesGrayed);
  }
}

// Exactly one "Video memory size" one-of (questions 0x20..0x26) for each
// listed value of UmaVideoMemory byte 2, none for any other.
TEST(AdvancedConditions, OneVideoMemoryOneOf) {
  struct Case {
    UINT8 Kind;
    EFI_QUESTION_ID Question;  // 0: none shown
  };
  const Case cases[] = {{1, 0x20},   {2, 0x21},   {3, 0x22}, {4, 0x23}, {5, 0x24},
                        {240, 0x25}, {129, 0x26}, {0, 0},    {6, 0},    {128, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.Kind));
    FormView advanced(kAdvancedForms);
    advanced.Set("SetupMiscMemFlags", 0, 1);
    advanced.Set("UmaVideoMemory", 1, 1);
    advanced.Set("UmaVideoMemory", 2, c.Kind);
    std::vector<EFI_QUESTION_ID> shown;
    for (const FormView::Line &l : advanced.Shown(0x6)) {
      if (l.Question >= 0x20 && l.Question <= 0x26) shown.push_back(l.Question);
    }
    EXPECT_EQ(shown, c.Question ? std::vector<EFI_QUESTION_ID>{c.Question} : std::vector<EFI_QUESTION_ID>{});
  }
  FormView advanced(kAdvancedForms);
  advanced.Set("SetupMiscMemFlags", 0, 1);
  advanced.Set("UmaVideoMemory", 2, 1);  // byte 1 = 0: none
  EXPECT_EQ(advanced.CountShown(0x6, 0x20, 0x26), 0u);
}

// Statements that gray each other or follow a setting, one row per formset
// state: the bytes set over zero-filled varstores, then per prompt of one
// form whether it is grayed.
TEST(FormConditions, GrayOuts) {
  struct Byte {
    const char *Varstore;
    size_t Offset;
    UINT8 Value;
  };
  struct Case {
    const char *What;
    const UINT8 *Forms;
    std::vector<Byte> Bytes;
    EFI_FORM_ID Form;
    std::vector<std::pair<EFI_STRING_ID, bool>> Grayed;  // prompt, grayed
  };
  const Byte changeable = {"SetupMiscMemFlags", 0, 1};  // settings may be changed
  // "Unrestricted Rollback to older BIOS" (345) follows BiosRollback.
  // "TPM Device" (540) grays once it holds 1 while PlatformSupport byte 25 is 0.
  // Boot order lists: UEFI (129) and legacy (128) gray each other when off.
  // Secure-boot keys: import (169), clear (170), reset (171) in
  // SecurtiyMemFlags bytes 4, 3, 5: setting one grays the other two.
  const Case cases[] = {
      {"rollback not allowed", kMainForms, {changeable}, 0xA, {{345, true}}},
      {"rollback allowed", kMainForms, {changeable, {"BiosRollback", 0, 1}}, 0xA, {{345, false}}},
      {"TPM device set, not changeable", kSecurityForms, {changeable, {"TpmOptions", 0, 1}}, 0x3, {{540, true}}},
      {"TPM device clear", kSecurityForms, {changeable}, 0x3, {{540, false}}},
      // clang-format off
      {"TPM device set, changeable", kSecurityForms,
       {changeable, {"PlatformSupport", 25, 1}, {"TpmOptions", 0, 1}}, 0x3, {{540, false}}},
      // clang-format on
      {"TPM device clear, changeable", kSecurityForms, {changeable, {"PlatformSupport", 25, 1}}, 0x3, {{540, false}}},
      {"TPM device, settings locked", kSecurityForms, {}, 0x3, {{540, true}}},
      {"both boot orders on",
       kAdvancedForms,
       {changeable, {"VO_SecurityOptions", 7, 1}, {"VO_UefiBootOrder", 77, 1}, {"VO_LegacyBootOrder", 77, 1}},
       0x2,
       {{129, false}, {128, false}}},
      // clang-format off
      {"legacy boot order off", kAdvancedForms,
       {changeable, {"VO_SecurityOptions", 7, 1}, {"VO_UefiBootOrder", 77, 1}}, 0x2, {{129, true}, {128, false}}},
      {"UEFI boot order off", kAdvancedForms,
       {changeable, {"VO_SecurityOptions", 7, 1}, {"VO_LegacyBootOrder", 77, 1}}, 0x2, {{129, false}, {128, true}}},
      {"import keys set", kAdvancedForms, {changeable, {"SecurtiyMemFlags", 4, 1}}, 0xB,
       {{169, false}, {170, true}, {171, true}}},
      {"clear keys set", kAdvancedForms, {changeable, {"SecurtiyMemFlags", 3, 1}}, 0xB,
       {{169, true}, {170, false}, {171, true}}},
      {"reset keys set", kAdvancedForms, {changeable, {"SecurtiyMemFlags", 5, 1}}, 0xB,
       {{169, true}, {170, true}, {171, false}}},
      {"SecurtiyMemFlags byte 6 set", kAdvancedForms, {changeable, {"SecurtiyMemFlags", 6, 1}}, 0xB,
       // clang-format on
       {{169, false}, {170, true}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    FormView view(c.Forms);
    for (const Byte &b : c.Bytes) view.Set(b.Varstore, b.Offset, b.Value);
    for (const auto &[prompt, grayed] : c.Grayed) EXPECT_EQ(view.IsGrayed(c.Form, prompt), grayed) << prompt;
  }
}

// Form 0x8004 lies inside a formset-level suppress-if.
TEST(AdvancedConditions, ElectronicLabelsFormSuppressedAsAWhole) {
  FormView advanced(kAdvancedForms);
  advanced.Set("ElectronicLabel", 1, 1);
  EXPECT_TRUE(advanced.Shown(0x8004).empty());
  advanced.Set("SetupMiscMemFlags", 0, 1);
  EXPECT_TRUE(advanced.Shown(0x8004).empty());  // ElectronicLabel byte 0 still 0
  advanced.Set("ElectronicLabel", 0, 1);
  EXPECT_TRUE(advanced.IsShown(0x8004, 69));  // "WWAN Electronic Label"
  EXPECT_FALSE(advanced.IsShown(0x8004, 70));
}

}  // namespace
