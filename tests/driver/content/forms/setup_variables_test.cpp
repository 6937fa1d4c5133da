// The setup variables table, checked against the forms and the platform
// rather than against copies of its rows: every varstore once, byte-exact
// names, ids, sizes and GUIDs, and the variables the driver reads or writes.
#include "driver/content/setup_variables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/content/form_packages.h"
#include "platform/components/smm/factory_variables.h"
#include "platform/host/hii/ifr_formset.h"
#include "platform/host/profile/profile.h"
#include "uefi/system_table.h"

namespace {

// The platform defines the GUIDs of the variables it creates on its own
// (the host profile, the SMM side): the description must name the same.
TEST(SetupVariables, VendorGuidsAreThoseThePlatformUses) {
  EXPECT_TRUE(GuidEquals(SetupVariableGuid, host::kSetupVariableGuid));
  EXPECT_TRUE(GuidEquals(FactoryVariableGuid, platform::kFactoryVariableGuid));
}

TEST(SetupVariables, NinetyThreeDistinctVarstores) {
  ASSERT_EQ(kSetupVarstoreCount, 93u);
  // Sets drop duplicates, so 93 distinct names and 93 distinct ids from 93 rows prove that no row
  // repeats another's name or id.
  std::set<std::u16string> names;
  std::set<UINT16> ids;
  for (const SetupVarstore &row : kSetupVarstores) {
    names.insert(row.Name);
    ids.insert(row.VarStoreId);
    // The ASCII and UCS-2 spellings are the same name.
    std::u16string wide;
    for (const CHAR8 *c = row.AsciiName; *c; c++) wide.push_back(static_cast<char16_t>(*c));
    EXPECT_EQ(wide, std::u16string(row.Name));
    EXPECT_GT(row.Size, 0);
  }
  EXPECT_EQ(names.size(), 93u);
  EXPECT_EQ(ids.size(), 93u);
}

// Against the varstores the four built formsets declare (the forms compiler
// writes them from the same description, apart from this table): every
// declaration is a row with its id, size and GUID, found by name and by id,
// and every row is declared by some formset.
TEST(SetupVariables, EveryRowIsAVarstoreTheFormsDeclare) {
  std::set<const SetupVarstore *> declared;
  for (const FormPackage &package : kFormPackages) {
    std::vector<host::IfrFormset> sets;
    ASSERT_EQ(EFI_SUCCESS, host::ParseFormsPackage(package.Array + 4, package.Size - 4, sets));
    for (const host::IfrFormset &set : sets) {
      for (const host::IfrVarstore &v : set.Varstores) {
        SCOPED_TRACE(v.Name);
        std::u16string name(v.Name.begin(), v.Name.end());
        const SetupVarstore *row = FindSetupVarstore(&v.Guid, name.c_str());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->VarStoreId, v.Id);
        EXPECT_EQ(row->Size, v.Size);
        EXPECT_EQ(FindSetupVarstoreById(v.Id), row);
        declared.insert(row);
      }
    }
  }
  EXPECT_EQ(declared.size(), kSetupVarstoreCount);
  EXPECT_EQ(&SetupVarstoreOf(SetupVarstoreIndex::PlatformSupport),
            FindSetupVarstore(&SetupVariableGuid, u"PlatformSupport"));
  EXPECT_EQ(setup_variable_size::kSecurtiyMemFlags, FindSetupVarstore(&SetupVariableGuid, u"SecurtiyMemFlags")->Size);
}

// A lookup needs the right GUID and the whole name. VoNetworkTransferOptDns is filed under
// kDnsGuid, so asking under SetupVariableGuid misses, and the trailing X shows that a matching
// prefix is not enough. Null arguments and id 0 must give nullptr.
TEST(SetupVariables, LookupMisses) {
  EXPECT_EQ(FindSetupVarstore(&SetupVariableGuid, u"SecurityMemFlags"), nullptr);
  EXPECT_EQ(FindSetupVarstore(&SetupVariableGuid, u"VoNetworkTransferOptDns"), nullptr);
  EXPECT_EQ(FindSetupVarstore(&FactoryVariableGuid, u"PlatformSupport"), nullptr);
  EXPECT_EQ(FindSetupVarstore(&SetupVariableGuid, u"PlatformSupportX"), nullptr);
  EXPECT_EQ(FindSetupVarstore(nullptr, u"PlatformSupport"), nullptr);
  EXPECT_EQ(FindSetupVarstore(&SetupVariableGuid, nullptr), nullptr);
  EXPECT_EQ(FindSetupVarstoreById(0), nullptr);
}

// The variables the driver reads or writes: one row each, with one of the
// attributes the description allows (0 for the attributes found, else
// volatile or non-volatile boot-service and runtime access), and the size of
// the varstore of that name where the forms declare one.
TEST(SetupVariables, VariablesAgreeWithTheirVarstores) {
  constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  std::set<std::u16string> names;
  size_t withVarstore = 0;
  for (const SetupVariable &v : kSetupVariables) {
    std::u16string name(v.Name);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_TRUE(names.insert(name).second) << "listed twice";
    EXPECT_TRUE(v.Attributes == 0 || v.Attributes == kVolatile ||
                v.Attributes == (kVolatile | EFI_VARIABLE_NON_VOLATILE));
    if (const SetupVarstore *store = FindSetupVarstore(v.Guid, v.Name)) {
      EXPECT_EQ(v.Size, store->Size);
      ++withVarstore;
    }
  }
  EXPECT_GT(withVarstore, 0u);
}

}  // namespace
