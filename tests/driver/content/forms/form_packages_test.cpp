// The four form package arrays as the driver carries them: lengths, formset
// headers, and a structural walk of every opcode (lengths, scopes, storage).
#include "driver/content/form_packages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "uefi/hii/package.h"

namespace {

UINT16 U16(const UINT8 *p) { return static_cast<UINT16>(p[0] | p[1] << 8); }
UINT32 U32(const UINT8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<UINT32>(p[3]) << 24; }

EFI_GUID Guid(const UINT8 *p) {
  EFI_GUID g;
  std::memcpy(&g, p, sizeof g);
  return g;
}

struct Formset {
  const char *Name;
  const UINT8 *Array;
  UINT32 ArrayLength;
  UINT32 PackageLength;
  EFI_GUID Guid;
  EFI_STRING_ID Title;
  EFI_GUID ClassGuid;
  UINT16 Class;
  size_t VarstoreCount;
};

constexpr EFI_GUID kSetupClassGuid = {0x940591D7, 0xBF74, 0x4A56, {0xAF, 0xAC, 0xF7, 0xA0, 0x2B, 0xEA, 0xE0, 0x23}};
constexpr EFI_GUID kDriversClassGuid = {0xE58809F8, 0xFBC1, 0x48E2, {0x88, 0x3A, 0xA3, 0x0F, 0xDC, 0x4B, 0x44, 0x1E}};

const Formset kFormsets[] = {
    // clang-format off
    {"UEFI Drivers", kUefiDriversForms, 153, 149,
     {0x23D6D0FE, 0x1F6F, 0x4260, {0x8A, 0xE2, 0x5E, 0x97, 0xBF, 0x09, 0xB0, 0xC9}}, 582, kDriversClassGuid, 0x00C9, 0},
    {"Main", kMainForms, 6530, 6526,
     {0x4D2B0B66, 0x3C1E, 0x4115, {0xB8, 0x10, 0x30, 0xEF, 0x86, 0x69, 0xEB, 0x08}}, 278, kSetupClassGuid, 0x00C1, 32},
    // The menu design states 3,654 / 3,650 bytes; every statement, condition
    // and varstore it lists comes to one byte less (see security.forms).
    {"Security", kSecurityForms, 3653, 3649,
     {0xD6E5D4DD, 0x1537, 0x4680, {0xB8, 0x04, 0x67, 0x6F, 0xB7, 0xE3, 0x6D, 0xB5}}, 531, kSetupClassGuid, 0x00C2, 19},
    {"Advanced", kAdvancedForms, 9096, 9092,
     {0x61F90F18, 0x922D, 0x4F5A, {0xBA, 0x21, 0x5D, 0x11, 0xED, 0x8D, 0xD1, 0xD5}}, 120, kSetupClassGuid, 0x00C8, 56},
    // clang-format on
};

// One opcode of a package, with the scope depth it stands at.
struct Op {
  UINT8 Code;
  UINT8 Length;
  bool Scope;
  int Depth;
  const UINT8 *Bytes;
};

// Walks the forms package of an array. Records a failure and stops at the
// first opcode that is too short or runs past the package.
std::vector<Op> Walk(const Formset &f) {
  std::vector<Op> ops;
  const UINT8 *package = f.Array + 4;
  const UINT32 length = U32(package) & 0xFFFFFF;
  size_t offset = 4;
  int depth = 0;
  while (offset < length) {
    if (offset + 2 > length) {
      ADD_FAILURE() << f.Name << ": opcode header cut at " << offset;
      break;
    }
    const UINT8 *p = package + offset;
    Op op{p[0], static_cast<UINT8>(p[1] & 0x7F), (p[1] & 0x80) != 0, depth, p};
    if (op.Length < 2 || offset + op.Length > length) {
      ADD_FAILURE() << f.Name << ": bad opcode length " << int(op.Length) << " at " << offset;
      break;
    }
    ops.push_back(op);
    if (op.Code == EFI_IFR_END_OP) {
      depth--;
      if (depth < 0) {
        ADD_FAILURE() << f.Name << ": END without a scope at " << offset;
        break;
      }
    }
    if (op.Scope) depth++;
    offset += op.Length;
  }
  EXPECT_EQ(depth, 0) << f.Name << ": scopes left open";
  return ops;
}

TEST(FormPackages, ArrayAndPackageLengths) {
  for (const Formset &f : kFormsets) {
    SCOPED_TRACE(f.Name);
    EXPECT_EQ(U32(f.Array), f.ArrayLength);
    const UINT32 header = U32(f.Array + 4);
    EXPECT_EQ(header & 0xFFFFFF, f.PackageLength);
    EXPECT_EQ(header >> 24, EFI_HII_PACKAGE_FORMS);
  }
  EXPECT_EQ(kUefiDriversFormsSize, U32(kUefiDriversForms));
  EXPECT_EQ(kMainFormsSize, U32(kMainForms));
  EXPECT_EQ(kSecurityFormsSize, U32(kSecurityForms));
  EXPECT_EQ(kAdvancedFormsSize, U32(kAdvancedForms));
}

TEST(FormPackages, FormsetHeaderClassAndDefaultStores) {
  for (const Formset &f : kFormsets) {
    SCOPED_TRACE(f.Name);
    std::vector<Op> ops = Walk(f);
    ASSERT_GE(ops.size(), 5u);
    const Op &fs = ops[0];
    ASSERT_EQ(fs.Code, EFI_IFR_FORM_SET_OP);
    EXPECT_TRUE(fs.Scope);
    ASSERT_EQ(fs.Length, 23 + 16);
    EXPECT_TRUE(GuidEquals(Guid(fs.Bytes + 2), f.Guid));
    EXPECT_EQ(U16(fs.Bytes + 18), f.Title);
    EXPECT_EQ(U16(fs.Bytes + 20), 111);
    EXPECT_EQ(fs.Bytes[22], 1);
    EXPECT_TRUE(GuidEquals(Guid(fs.Bytes + 23), f.ClassGuid));

    const UINT16 extension[2] = {f.Class, 0};
    for (int i = 0; i < 2; i++) {
      const Op &g = ops[1 + i];
      ASSERT_EQ(g.Code, EFI_IFR_GUID_OP);
      ASSERT_EQ(g.Length, 21);
      EXPECT_TRUE(GuidEquals(Guid(g.Bytes + 2), EFI_IFR_TIANO_GUID));
      EXPECT_EQ(g.Bytes[18], i == 0 ? EFI_IFR_EXTEND_OP_CLASS : EFI_IFR_EXTEND_OP_SUBCLASS);
      EXPECT_EQ(U16(g.Bytes + 19), extension[i]);
    }
    for (int i = 0; i < 2; i++) {
      const Op &d = ops[3 + i];
      ASSERT_EQ(d.Code, EFI_IFR_DEFAULTSTORE_OP);
      EXPECT_EQ(U16(d.Bytes + 2), 0);  // name string
      EXPECT_EQ(U16(d.Bytes + 4), i);  // default id
    }
    // The formset's own END is the last opcode.
    EXPECT_EQ(ops.back().Code, EFI_IFR_END_OP);
    EXPECT_EQ(ops.back().Depth, 1);
  }
}

TEST(FormPackages, GeneratedGuidsMatchTheFormsets) {
  EXPECT_TRUE(GuidEquals(kUefiDriversFormsetGuid, kFormsets[0].Guid));
  EXPECT_TRUE(GuidEquals(kMainFormsetGuid, kFormsets[1].Guid));
  EXPECT_TRUE(GuidEquals(kSecurityFormsetGuid, kFormsets[2].Guid));
  EXPECT_TRUE(GuidEquals(kAdvancedFormsetGuid, kFormsets[3].Guid));
  ASSERT_EQ(std::size(kFormPackages), 4u);
  EXPECT_EQ(kFormPackages[0].Array, kUefiDriversForms);
  EXPECT_EQ(kFormPackages[3].Array, kMainForms);
}

// Width in bytes of the value a question stores, 0 for questions that have
// no buffer storage of their own.
size_t QuestionWidth(const Op &op) {
  switch (op.Code) {
    case EFI_IFR_CHECKBOX_OP: return 1;
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP: return size_t{1} << (op.Bytes[13] & EFI_IFR_NUMERIC_SIZE);
    default: return 0;
  }
}

bool IsQuestion(UINT8 code) {
  return code == EFI_IFR_CHECKBOX_OP || code == EFI_IFR_ONE_OF_OP || code == EFI_IFR_NUMERIC_OP ||
         code == EFI_IFR_REF_OP || code == EFI_IFR_ACTION_OP || code == EFI_IFR_DATE_OP || code == EFI_IFR_TIME_OP;
}

// Every varstore a package declares is a row of the setup variables table;
// every question with buffer storage stays inside a varstore declared before
// it; question ids are unique within the formset; forms sit at formset level
// (or inside one formset-level condition) and statements inside forms.
TEST(FormPackages, StructureStorageAndQuestions) {
  size_t declarations = 0;
  std::set<std::string> distinct;
  for (const Formset &f : kFormsets) {
    SCOPED_TRACE(f.Name);
    std::vector<Op> ops = Walk(f);
    std::map<UINT16, const SetupVarstore *> declared;
    std::set<UINT16> questions;
    for (const Op &op : ops) {
      if (op.Code == EFI_IFR_VARSTORE_OP) {
        const UINT16 id = U16(op.Bytes + 18);
        const std::string name(reinterpret_cast<const char *>(op.Bytes + 22));
        EXPECT_EQ(op.Length, 22 + name.size() + 1) << name;
        const SetupVarstore *row = FindSetupVarstoreById(id);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(name, row->AsciiName);
        EXPECT_EQ(U16(op.Bytes + 20), row->Size) << name;
        EXPECT_TRUE(GuidEquals(Guid(op.Bytes + 2), *row->Guid)) << name;
        EXPECT_TRUE(declared.emplace(id, row).second) << name << " declared twice";
        declarations++;
        distinct.insert(name);
      }
      if (op.Code == EFI_IFR_FORM_OP) {
        EXPECT_TRUE(op.Depth == 1 || op.Depth == 2) << "form 0x" << std::hex << U16(op.Bytes + 2);
      }
      if (IsQuestion(op.Code)) {
        EXPECT_GE(op.Depth, 2);
        const UINT16 qid = U16(op.Bytes + 6);
        EXPECT_TRUE(questions.insert(qid).second) << "question 0x" << std::hex << qid << " twice";
        const UINT16 varstore = U16(op.Bytes + 8);
        const UINT16 offset = U16(op.Bytes + 10);
        const size_t width = QuestionWidth(op);
        if (width == 0) {
          EXPECT_EQ(varstore, 0) << "question 0x" << std::hex << qid;
          continue;
        }
        auto it = declared.find(varstore);
        ASSERT_NE(it, declared.end()) << "question 0x" << std::hex << qid;
        EXPECT_LE(offset + width, it->second->Size) << "question 0x" << std::hex << qid;
      }
    }
    EXPECT_EQ(declared.size(), f.VarstoreCount);
  }
  EXPECT_EQ(declarations, 107u);
  EXPECT_EQ(distinct.size(), kSetupVarstoreCount);
}

// Option and range data of one-of and numeric questions agree with their size
// flags; every option's value fits between the one-of's minimum and maximum.
TEST(FormPackages, OneOfAndNumericData) {
  for (const Formset &f : kFormsets) {
    SCOPED_TRACE(f.Name);
    std::vector<Op> ops = Walk(f);
    for (size_t i = 0; i < ops.size(); i++) {
      const Op &op = ops[i];
      if (op.Code != EFI_IFR_ONE_OF_OP && op.Code != EFI_IFR_NUMERIC_OP) continue;
      const size_t width = QuestionWidth(op);
      EXPECT_EQ(op.Length, 14 + 3 * width);
      EXPECT_TRUE(op.Scope);
      if (op.Code != EFI_IFR_ONE_OF_OP) continue;
      ASSERT_EQ(width, 1u);
      const UINT8 min = op.Bytes[14], max = op.Bytes[15];
      size_t options = 0;
      for (size_t j = i + 1; j < ops.size() && ops[j].Code == EFI_IFR_ONE_OF_OPTION_OP; j++) {
        EXPECT_EQ(ops[j].Length, 7);
        EXPECT_EQ(ops[j].Bytes[5], EFI_IFR_TYPE_NUM_SIZE_8);
        EXPECT_GE(ops[j].Bytes[6], min);
        EXPECT_LE(ops[j].Bytes[6], max);
        options++;
      }
      EXPECT_GT(options, 0u) << "question 0x" << std::hex << U16(op.Bytes + 6);
    }
  }
}

}  // namespace

namespace {

// The questions that carry the interactive flag, per formset: the browser
// calls Callback for exactly these.
TEST(FormPackages, CallbackQuestions) {
  const std::set<UINT16> expected[] = {
      {0xF001},
      {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100A,
       0x100B, 0x100C, 0x100D, 0x100E, 0x100F, 0x1010, 0x2000, 0x2005, 0x3017, 0x7002,
       0x7003, 0x7005, 0x7006, 0x7100, 0x7101, 0x7103, 0x7104, 0x7105, 0x7106},
      {0x000F, 0x0010, 0x0011, 0x0012, 0x2014, 0x2015, 0x2016, 0x2017, 0x2018, 0x201C,
       0x201D, 0x201E, 0x201F, 0x2020, 0x2021, 0x2022, 0x2026, 0x2027, 0x2028, 0x301B},
      {0x000D, 0x0016, 0x0039, 0x201A, 0x201B, 0x3002, 0x3003, 0x3004, 0x3010, 0x3019, 0x8500, 0x8501, 0x8502,
       0x8503, 0x8504, 0x8505, 0x8506, 0x8507, 0x8508, 0x850C, 0x8513, 0x8514, 0x8603, 0x8604, 0x860A},
  };
  for (size_t i = 0; i < std::size(kFormsets); i++) {
    SCOPED_TRACE(kFormsets[i].Name);
    std::set<UINT16> found;
    for (const Op &op : Walk(kFormsets[i])) {
      if (IsQuestion(op.Code) && (op.Bytes[12] & EFI_IFR_FLAG_CALLBACK)) found.insert(U16(op.Bytes + 6));
    }
    EXPECT_EQ(found, expected[i]);
  }
}

}  // namespace
