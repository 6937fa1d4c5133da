#include "driver/info/info_string_map.h"

#include "driver/content/form_packages.h"
#include "driver/core/globals.h"
#include "driver/hii/package_list.h"

namespace {

constexpr const EFI_GUID *kMain = &kMainFormsetGuid;
constexpr const EFI_GUID *kAdvanced = &kAdvancedFormsetGuid;
constexpr const EFI_GUID *kSecurity = &kSecurityFormsetGuid;

// The map in runs: ids First..Last take string ids FirstString, advancing
// by Step.
struct InfoStringRun {
  UINT8 First;
  UINT8 Last;
  const EFI_GUID *Formset;
  EFI_STRING_ID FirstString;
  UINT8 Step;
};

constexpr InfoStringRun kRuns[] = {
    {0, 0, kSecurity, 559, 1}, {1, 1, kMain, 306, 1},     {2, 2, kMain, 353, 1},     {3, 3, kMain, 281, 1},
    {4, 4, kMain, 307, 1},     {5, 5, kMain, 293, 1},     {6, 6, kMain, 291, 1},     {7, 7, kMain, 295, 1},
    {8, 8, kMain, 308, 1},     {9, 9, kMain, 289, 1},     {10, 13, kMain, 309, 1},   {14, 14, kMain, 305, 1},
    {15, 19, kMain, 389, 1},   {20, 20, kMain, 283, 1},   {21, 21, kMain, 285, 1},   {22, 22, kMain, 287, 1},
    {23, 23, nullptr, 111, 1}, {24, 26, kMain, 313, 1},   {27, 27, kMain, 297, 1},   {28, 28, kMain, 317, 1},
    {29, 29, kMain, 319, 1},   {30, 33, kMain, 320, 1},   {34, 34, kMain, 414, 1},   {35, 35, kMain, 416, 1},
    {36, 36, kMain, 411, 1},   {37, 37, kMain, 299, 1},   {38, 38, kMain, 351, 1},   {39, 39, kMain, 347, 1},
    {40, 40, kMain, 349, 1},   {41, 42, kMain, 400, 1},   {43, 44, kMain, 300, 1},   {45, 46, kMain, 303, 1},
    {47, 48, kMain, 406, 1},   {49, 50, kMain, 403, 1},   {51, 51, kMain, 409, 1},   {52, 59, kMain, 357, 2},
    {60, 67, kMain, 373, 2},   {68, 75, kMain, 356, 2},   {76, 83, kMain, 372, 2},   {84, 98, kAdvanced, 146, 1},
    {99, 104, kMain, 272, 1},  {105, 105, kMain, 583, 1}, {106, 106, kMain, 436, 1}, {107, 107, kMain, 330, 1},
    {108, 108, kMain, 332, 1},
};

constexpr InfoStringMap BuildMap() {
  InfoStringMap table{};
  for (const InfoStringRun &run : kRuns) {
    for (UINTN id = run.First; id <= run.Last; ++id) {
      table.Rows[id] = {static_cast<UINT8>(id), run.Formset,
                        static_cast<EFI_STRING_ID>(run.FirstString + (id - run.First) * run.Step)};
    }
  }
  return table;
}

constexpr BOOLEAN RunsCoverEveryIdOnce() {
  UINTN next = 0;
  for (const InfoStringRun &run : kRuns) {
    if (run.First != next || run.Last < run.First) return FALSE;
    next = run.Last + 1U;
  }
  return next == kInfoStringCount;
}
static_assert(RunsCoverEveryIdOnce());
static_assert(BuildMap().Rows[59].StringId == 371 && BuildMap().Rows[83].StringId == 386);

// The lists the rows name, in the order of gDriver.InfoLists.
constexpr const EFI_GUID *kMapLists[] = {kMain, kAdvanced, kSecurity, nullptr};
static_assert(sizeof(kMapLists) / sizeof(kMapLists[0]) == sizeof(gDriver.InfoLists) / sizeof(gDriver.InfoLists[0]));

constexpr BOOLEAN RowsNameOnlyMapLists() {
  for (const InfoStringRun &run : kRuns) {
    BOOLEAN listed = FALSE;
    for (const EFI_GUID *list : kMapLists) listed = listed || list == run.Formset;
    if (!listed) return FALSE;
  }
  return TRUE;
}
static_assert(RowsNameOnlyMapLists());

EFI_HII_HANDLE FoundList(const EFI_GUID *formset) {
  for (UINTN i = 0; i < sizeof(kMapLists) / sizeof(kMapLists[0]); ++i) {
    if (kMapLists[i] == formset) return gDriver.InfoLists[i];
  }
  return nullptr;
}

}  // namespace

constinit const InfoStringMap kInfoStringMap = BuildMap();

EFI_STATUS EFIAPI LocateInfoString(UINT32 Id, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  if (HiiHandle == nullptr || StringId == nullptr || Id > kInfoIdLimit) return EFI_INVALID_PARAMETER;
  if (Id >= kInfoStringCount) return EFI_NOT_FOUND;
  const InfoStringRow &row = kInfoStringMap.Rows[Id];
  EFI_HII_HANDLE first = gDriver.InfoListsFound ? FoundList(row.Formset) : FindPackageList(row.Formset);
  if (first == nullptr) return EFI_NOT_FOUND;
  *HiiHandle = first;
  *StringId = row.StringId;
  return EFI_SUCCESS;
}

VOID FindInfoLists() {
  constexpr UINTN kCount = sizeof(kMapLists) / sizeof(kMapLists[0]);
  PackageListLookup lookups[kCount];
  for (UINTN i = 0; i < kCount; ++i) lookups[i] = {kMapLists[i], nullptr};
  gDriver.InfoListsFound = FindPackageLists(lookups, kCount);
  for (UINTN i = 0; i < kCount; ++i) gDriver.InfoLists[i] = lookups[i].Handle;
}

VOID ForgetInfoLists() {
  gDriver.InfoListsFound = FALSE;
  for (EFI_HII_HANDLE &list : gDriver.InfoLists) list = nullptr;
}
