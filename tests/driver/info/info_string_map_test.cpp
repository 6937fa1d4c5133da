// The information string map and LocateInfoString.
#include <map>
#include <set>
#include <vector>

#include "driver/content/form_packages.h"
#include "driver/hii/package_list.h"
#include "platform/host/hii/ifr_formset.h"
#include "tests/driver/info/info_fixture.h"

namespace {

using InfoStringMapTest = InfoTest;

// The texts the forms of one formset can show: every statement's prompt,
// second text and option texts.
std::set<EFI_STRING_ID> FormTexts(const FormPackage &package) {
  std::vector<host::IfrFormset> sets;
  EXPECT_EQ(EFI_SUCCESS, host::ParseFormsPackage(package.Array + 4, package.Size - 4, sets));
  std::set<EFI_STRING_ID> texts;
  for (const host::IfrFormset &set : sets) {
    for (const host::IfrForm &form : set.Forms) {
      for (const host::IfrStatement &s : form.Statements) {
        texts.insert(s.Prompt);
        texts.insert(s.TextTwo);
        for (const host::IfrOption &o : s.Options) texts.insert(o.Text);
      }
    }
  }
  texts.erase(0);
  return texts;
}

// Checked against the forms rather than a copy of the map: every id has its
// row, each row's line is a text its formset's forms show (but for the ids
// whose lines no form of the driver shows), and no two rows of a formset set
// the same line.
TEST_F(InfoStringMapTest, EveryRowNamesALineOfItsFormsetsForms) {
  // Base serial number, base SKU number, the two halves of the chassis asset
  // tag, base KBC version, four more platform lines, and the option ROM text
  // that only UEFI Drivers shows.
  const std::set<UINT32> notShown = {5, 7, 10, 11, 27, 30, 31, 32, 33, 105};
  std::map<const EFI_GUID *, std::set<EFI_STRING_ID>> formTexts, taken;
  for (const FormPackage &package : kFormPackages) formTexts[package.FormsetGuid] = FormTexts(package);
  // The row without a formset sets its line in the first package list of all,
  // the first formset registered.
  const EFI_GUID *first = kFormPackages[0].FormsetGuid;
  for (UINT32 id = 0; id < kInfoStringCount; ++id) {
    SCOPED_TRACE(id);
    const InfoStringRow &row = kInfoStringMap.Rows[id];
    EXPECT_EQ(id, row.Id);
    const EFI_GUID *formset = row.Formset == nullptr ? first : nullptr;
    for (const FormPackage &package : kFormPackages) {
      if (row.Formset != nullptr && GuidEquals(*row.Formset, *package.FormsetGuid)) formset = package.FormsetGuid;
    }
    ASSERT_NE(nullptr, formset) << "not one of our formsets";
    EXPECT_EQ(notShown.count(id) == 0, formTexts[formset].count(row.StringId) == 1) << "string " << row.StringId;
    EXPECT_LE(1u, row.StringId);
    EXPECT_GE(585u, row.StringId);  // the ids en-US.txt carries
    EXPECT_TRUE(taken[formset].insert(row.StringId).second) << "string " << row.StringId << " set twice";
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
