// The setup variables table: every varstore once, byte-exact names, ids,
// sizes and GUIDs, and the variables the driver writes with their attributes.
#include "driver/content/setup_variables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "uefi/system_table.h"

namespace {

// Checks the varstore table and the driver's variable table against values spelled out here, so an
// edit to a pinned row has to be made in both places. Varstore rows are reached by walking the
// table and through two lookups, one by GUID plus name and one by id, which have to agree on the
// row. The variable table has its own search by name inside the last test. The tests share only
// constants, so they can run in any order.
constexpr EFI_GUID kTheftRecoveryGuid = {0x8C372886, 0xD814, 0x4E20, {0xA7, 0xC9, 0x88, 0xF1, 0xA7, 0x62, 0x95, 0xFA}};
constexpr EFI_GUID kDnsGuid = {0x6718CECF, 0xD788, 0x11E3, {0xA2, 0x00, 0x78, 0xE7, 0xD1, 0xAF, 0x36, 0xD1}};

TEST(SetupVariables, VendorGuids) {
  const EFI_GUID setup = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};
  const EFI_GUID factory = {0x20AB3EB1, 0x3C8F, 0x4A4C, {0xB8, 0x7E, 0x37, 0x24, 0x26, 0x06, 0x6D, 0x97}};
  EXPECT_TRUE(GuidEquals(SetupVariableGuid, setup));
  EXPECT_TRUE(GuidEquals(FactoryVariableGuid, factory));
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

TEST(SetupVariables, SampleRows) {
  struct Row {
    const char16_t *Name;
    UINT16 Id;
    UINT16 Size;
    const EFI_GUID *Guid;
  };
  const Row rows[] = {
      {u"VO_BootOptions", 6, 6, &SetupVariableGuid},
      {u"PlatformSupport", 10, 39, &SetupVariableGuid},
      {u"SecurtiyMemFlags", 24, 9, &SetupVariableGuid},
      {u"FactoryConfig", 18, 500, &FactoryVariableGuid},
      {u"VO_MUD", 7, 390, &FactoryVariableGuid},
      {u"FactoryConfigFlags", 11, 24, &FactoryVariableGuid},
      {u"TheftRecoveryFlags", 22, 33, &kTheftRecoveryGuid},
      {u"VoNetworkTransferOptDns", 28934, 512, &kDnsGuid},
      {u"VoNetworkTransferOptStaticIp", 28935, 512, &SetupVariableGuid},
      {u"PlatfromMiscBootOptions", 32774, 1, &SetupVariableGuid},
      {u"A3521D6A", 51, 1, &SetupVariableGuid},
      {u"VO_TAGS", 12, 324, &SetupVariableGuid},
      {u"VoHBMAEmbeddedLanConfig", 34070, 7, &SetupVariableGuid},
  };
  // Names are matched exactly as the table spells them, odd spellings included, so correcting one
  // here alone makes its lookup miss.
  for (const Row &r : rows) {
    const SetupVarstore *v = FindSetupVarstore(r.Guid, r.Name);
    ASSERT_NE(v, nullptr) << std::string(r.Name, r.Name + std::char_traits<char16_t>::length(r.Name));
    EXPECT_EQ(v->VarStoreId, r.Id);
    EXPECT_EQ(v->Size, r.Size);
    // This compares pointers, so both lookups must return the same table row, not merely equal
    // contents.
    EXPECT_EQ(FindSetupVarstoreById(r.Id), v);
  }
  EXPECT_EQ(SetupVarstoreOf(SetupVarstoreIndex::PlatformSupport).Size, 39);
  EXPECT_EQ(setup_variable_size::kSecurtiyMemFlags, 9);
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

TEST(SetupVariables, VariablesTheDriverWrites) {
  // Without the non-volatile bit a variable is lost at reset; of the rows below, only
  // BiosInstallDate adds it. Attributes are compared for equality, so an extra flag fails as well
  // as a lacking one.
  constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  struct Row {
    const char16_t *Name;
    UINT16 Size;
    UINT32 Attributes;
  };
  const Row rows[] = {
      {u"PlatformSupport", 39, kVolatile},   {u"SetupMiscMemFlags", 5, kVolatile},
      {u"SetupMemFlags", 4, kVolatile},      {u"SecurtiyMemFlags", 9, kVolatile},
      {u"MudAndSysIdsDisplay", 2, kVolatile}, {u"RestoreApplyDisplay", 4, kVolatile},
      {u"PwDisplay", 2, kVolatile},          {u"VoCpuFlags", 6, kVolatile},
      {u"BiosInstallDate", 16, kVolatile | EFI_VARIABLE_NON_VOLATILE},
  };
  for (const Row &r : rows) {
    const SetupVariable *found = nullptr;
    for (const SetupVariable &v : kSetupVariables) {
      // Building a u16string compares the characters; comparing the two pointers would test
      // addresses instead.
      if (std::u16string(v.Name) == r.Name) found = &v;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Size, r.Size);
    EXPECT_EQ(found->Attributes, r.Attributes);
    EXPECT_TRUE(GuidEquals(*found->Guid, SetupVariableGuid));
  }
}

}  // namespace
