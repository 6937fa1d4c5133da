#include "platform/host/hii/ifr_formset.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/platform/host/hii/hii_test_driver.h"

namespace {

using namespace hii_test;

TEST(IfrFormset, ReadsTheFormsetTheBrowserShows) {
  Bytes pkg = TestForms();
  std::vector<host::IfrFormset> sets;
  ASSERT_EQ(EFI_SUCCESS, host::ParseFormsPackage(pkg.data(), pkg.size(), sets));
  ASSERT_EQ(1u, sets.size());
  const host::IfrFormset &fs = sets[0];
  EXPECT_TRUE(GuidEquals(kFormsetGuid, fs.Guid));
  EXPECT_EQ(1, fs.Class);
  ASSERT_EQ(1u, fs.DefaultStores.size());
  ASSERT_EQ(1u, fs.Varstores.size());
  EXPECT_EQ("TestConfig", fs.Varstores[0].Name);
  EXPECT_EQ(8, fs.Varstores[0].Size);
  ASSERT_EQ(2u, fs.Forms.size());
  ASSERT_EQ(9u, fs.Forms[0].Statements.size());
  const host::IfrStatement *mode = fs.FindQuestion(kMode);
  ASSERT_NE(nullptr, mode);
  ASSERT_EQ(2u, mode->Options.size());
  EXPECT_EQ(EFI_IFR_OPTION_DEFAULT, mode->Options[1].Flags);
  const host::IfrStatement *timeout = fs.FindQuestion(kTimeout);
  EXPECT_EQ(2, timeout->Width);
  EXPECT_EQ(60u, timeout->Maximum);
  ASSERT_EQ(1u, timeout->Defaults.size());
  // The default is kept as raw bytes as wide as the question: 5 in two bytes, low byte first, is
  // {5, 0}.
  EXPECT_EQ((Bytes{5, 0}), timeout->Defaults[0].Value);
  const host::IfrStatement &secret = fs.Forms[0].Statements[4];
  ASSERT_EQ(1u, secret.Conditions.size());
  EXPECT_EQ(host::ConditionKind::Suppress, secret.Conditions[0]->Kind);
  const host::IfrStatement *locked = fs.FindQuestion(kLocked);
  ASSERT_EQ(1u, locked->Conditions.size());
  EXPECT_EQ(host::ConditionKind::GrayOut, locked->Conditions[0]->Kind);
  EXPECT_EQ(2, fs.FindQuestion(kAdvanced)->RefFormId);
}

// Every opcode value, with and without scope, with bodies of several
// lengths, walks without a fault; lengths that do not fit are refused.
TEST(IfrFormset, WalksEveryOpcodeByItsLength) {
  // The fixed seed builds the same 200 packages on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Ifr f;
    f.FormSet(kFormsetGuid, 1).Form(1, 2);
    for (int op = 0; op < 0x70; ++op) {
      Bytes body(rng() % 40);
      for (UINT8 &b : body) b = static_cast<UINT8>(rng());
      f.Op(static_cast<UINT8>(op), body, rng() % 3 == 0);
    }
    Bytes pkg = f.Package();
    std::vector<host::IfrFormset> sets;
    ASSERT_EQ(EFI_SUCCESS, host::ParseFormsPackage(pkg.data(), pkg.size(), sets));
    // A truncated copy ends inside an opcode: refused.
    Bytes cut(pkg.begin(), pkg.end() - 1);
    sets.clear();
    EXPECT_EQ(EFI_INVALID_PARAMETER, host::ParseFormsPackage(cut.data(), cut.size(), sets));
  }
  // The opcode header alone takes two bytes, so neither length is possible; with 0 a walk would
  // never move on.
  for (UINT8 len : {0, 1}) {
    // The package length of 8 is right, four header bytes and four of opcode data, so the refusal
    // cannot come from the package size.
    Bytes pkg = {8, 0, 0, EFI_HII_PACKAGE_FORMS, EFI_IFR_FORM_SET_OP, len, 0, 0};
    std::vector<host::IfrFormset> sets;
    EXPECT_EQ(EFI_INVALID_PARAMETER, host::ParseFormsPackage(pkg.data(), pkg.size(), sets));
  }
}

struct ExprCase {
  Ifr expr;
  bool evaluates;
  UINT64 result;
};

class Values : public host::ExpressionContext {
 public:
  // Returning false for an id missing from the map is what makes the expression with question 9
  // fail below.
  bool QuestionValue(EFI_QUESTION_ID id, UINT64 &v) const override {
    auto it = values.find(id);
    if (it == values.end()) return false;
    v = it->second;
    return true;
  }
  std::map<EFI_QUESTION_ID, UINT64> values = {{1, 5}, {2, 0}};
};

TEST(IfrFormset, EvaluatesConditionExpressions) {
  auto u8 = [](UINT8 v) { return Ifr().Op(EFI_IFR_UINT8_OP, {v}); };
  auto then = [](Ifr a, const Ifr &b) {
    a.bytes.insert(a.bytes.end(), b.bytes.begin(), b.bytes.end());
    return a;
  };
  const std::vector<ExprCase> cases = {
      {Ifr().EqIdVal(1, 5), true, 1},
      {Ifr().EqIdVal(1, 4), true, 0},
      {Ifr().EqIdVal(9, 0), false, 0},  // no such question
      {Ifr().EqIdVal(1, 5).EqIdVal(2, 0).And(), true, 1},
      {Ifr().EqIdVal(1, 4).EqIdVal(2, 0).Or().Not(), true, 0},
      {Ifr().True().False().And(), true, 0},
      {then(then(u8(7), u8(3)), Ifr().Op(EFI_IFR_SUBTRACT_OP, {})), true, 4},
      {then(then(u8(7), u8(0)), Ifr().Op(EFI_IFR_DIVIDE_OP, {})), false, 0},
      {then(then(then(Ifr().True(), u8(10)), u8(20)), Ifr().Op(EFI_IFR_CONDITIONAL_OP, {})), true, 10},
      {then(then(then(Ifr().False(), u8(10)), u8(20)), Ifr().Op(EFI_IFR_CONDITIONAL_OP, {})), true, 20},
      {Ifr().True().True(), false, 0},                     // two values left
      {Ifr().And(), false, 0},                             // nothing to pop
      {Ifr().Op(EFI_IFR_EQ_ID_VAL_OP, {1, 0}), false, 0},  // record too short
      {Ifr().Op(EFI_IFR_MATCH_OP, {}), false, 0},          // not evaluated by this browser
  };
  Values values;
  for (size_t i = 0; i < cases.size(); ++i) {
    UINT64 r = 0;
    EXPECT_EQ(cases[i].evaluates, host::EvaluateExpression(cases[i].expr.bytes, values, r)) << i;
    if (cases[i].evaluates) EXPECT_EQ(cases[i].result, r) << i;
  }
}

}  // namespace
