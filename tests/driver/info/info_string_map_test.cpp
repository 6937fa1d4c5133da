// The information string map and LocateInfoString.
#include "driver/content/form_packages.h"
#include "driver/hii/package_list.h"
#include "tests/driver/info/info_fixture.h"

namespace {

using InfoStringMapTest = InfoTest;

// Samples rows across the map. LocateInfoString takes an information id, and the rows are indexed
// by that id, so a row inserted or dropped in the middle would shift the later ones away from
// their Id.
TEST_F(InfoStringMapTest, RowsNameTheirFormsetAndString) {
  struct Case {
    UINT32 id;
    const EFI_GUID *formset;
    EFI_STRING_ID stringId;
  };
  const Case cases[] = {
      {0, &kSecurityFormsetGuid, 559}, {1, &kMainFormsetGuid, 306},   {13, &kMainFormsetGuid, 312},
      {19, &kMainFormsetGuid, 393},    {23, nullptr, 111},             {52, &kMainFormsetGuid, 357},
      {59, &kMainFormsetGuid, 371},    {67, &kMainFormsetGuid, 387},   {68, &kMainFormsetGuid, 356},
      {83, &kMainFormsetGuid, 386},    {84, &kAdvancedFormsetGuid, 146}, {98, &kAdvancedFormsetGuid, 160},
      {104, &kMainFormsetGuid, 277},   {105, &kMainFormsetGuid, 583},  {108, &kMainFormsetGuid, 332},
  };
  for (const Case &c : cases) {
    const InfoStringRow &row = kInfoStringMap.Rows[c.id];
    EXPECT_EQ(c.id, row.Id);
    EXPECT_EQ(c.stringId, row.StringId) << c.id;
    // A null formset is a valid entry, so it is compared as a pointer and never reaches
    // GuidEquals.
    if (c.formset == nullptr) {
      EXPECT_EQ(nullptr, row.Formset) << c.id;
    } else {
      ASSERT_NE(nullptr, row.Formset) << c.id;
      EXPECT_TRUE(GuidEquals(*c.formset, *row.Formset)) << c.id;
    }
  }
}

TEST_F(InfoStringMapTest, LocatesTheLineInItsFormsetsPackageList) {
  // The driver must be started first, because the handles looked up below belong to its formsets'
  // package lists.
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EFI_HII_HANDLE handle = nullptr;
  EFI_STRING_ID stringId = 0;
  ASSERT_EQ(EFI_SUCCESS, LocateInfoString(1, &handle, &stringId));
  EXPECT_EQ(FormsetHandle(kMainFormsetGuid), handle);
  EXPECT_EQ(306, stringId);
  ASSERT_EQ(EFI_SUCCESS, LocateInfoString(0, &handle, &stringId));
  EXPECT_EQ(FormsetHandle(kSecurityFormsetGuid), handle);
  // The row without a formset takes the first package list of all.
  ASSERT_EQ(EFI_SUCCESS, LocateInfoString(23, &handle, &stringId));
  // Listing without a GUID returns the lists in the order that the formset-less row depends on.
  // The array is the caller's to free.
  EFI_HII_HANDLE *all = ListPackageListHandles(nullptr);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(all[0], handle);
  EXPECT_EQ(111, stringId);
  BootServices()->FreePool(all);
}

TEST_F(InfoStringMapTest, RefusesWhatHasNoLine) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // Recognisable start values, compared again at the end: a refused call must leave both outputs
  // untouched.
  EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(0x1234);
  EFI_STRING_ID stringId = 77;
  // Ids 109 and 114 are within the accepted range but have no line, so they are not found. Id 115
  // is the first one past the range and counts as an invalid parameter, which lets callers tell
  // the two cases apart.
  EXPECT_EQ(EFI_NOT_FOUND, LocateInfoString(109, &handle, &stringId));
  EXPECT_EQ(EFI_NOT_FOUND, LocateInfoString(114, &handle, &stringId));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LocateInfoString(115, &handle, &stringId));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LocateInfoString(1, nullptr, &stringId));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LocateInfoString(1, &handle, nullptr));
  EXPECT_EQ(reinterpret_cast<EFI_HII_HANDLE>(0x1234), handle);
  EXPECT_EQ(77, stringId);
}

}  // namespace
