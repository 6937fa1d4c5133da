// The buffer varstores of every formset in the HII database: the driver's own
// and foreign ones, well formed or not. The exports are handed over in pool
// buffers of their exact size, so a read past them is caught.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "driver/base/services.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/defaults/varstore_enumeration.h"
#include "tests/support/ifr_builder.h"
#include "tests/support/setup_fixture.h"
#include "uefi/protocol/hii_database.h"

namespace {

using namespace ifr_builder;

constexpr EFI_GUID kListGuid = {0x0d1e2f30, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
// kG1 and kG2 differ in every field, and the test varstores are declared under one or the other,
// so a single bool is enough for Entry to tell them apart.
constexpr EFI_GUID kG1 = {0xa1a1a1a1, 0x1, 0x4001, {0x81, 1, 1, 1, 1, 1, 1, 1}};
constexpr EFI_GUID kG2 = {0xb2b2b2b2, 0x2, 0x4002, {0x82, 2, 2, 2, 2, 2, 2, 2}};

using Entry = std::tuple<std::u16string, bool /* G1, else G2 */, UINT16>;

// Reads and frees the result of EnumerateFormsetVarstores.
std::vector<Entry> Take(VarstoreListEntry *head) {
  // The list is circular and its head is a bare link without a descriptor, so the walk starts at
  // the head's ForwardLink and ends on coming back to the head. A null head gives the same empty
  // result as a head without entries.
  std::vector<Entry> out;
  if (head == nullptr) return out;
  for (VarstoreListEntry *e = head->ForwardLink; e != head; e = e->ForwardLink) {
    VarstoreDescriptor *d = VarstoreDescriptorOf(e);
    EXPECT_EQ(kVarstoreDescriptorSignature, d->Signature);
    // The name is copied into a string because the descriptors are gone after FreeVarstoreList.
    // The bool is false for any GUID other than kG1, so the driver's own varstores read as false
    // too.
    out.emplace_back(d->Name, GuidEquals(d->Guid, kG1), d->Size);
  }
  FreeVarstoreList(head);
  return out;
}

// A database whose exports are given byte for byte: handle n is list n - 1.
struct FakeDatabase {
  // Zeroed, and UseExports fills in just the list and export functions. Code under test that
  // called another member of the fake would call through a null pointer.
  EFI_HII_DATABASE_PROTOCOL Protocol{};
  std::vector<Bytes> Lists;
};
// The two functions below find their data here and ignore the protocol pointer they are called
// with. It is also the mark that a fake is installed: TearDown puts the real database back only
// while it is set.
FakeDatabase *gFake = nullptr;

EFI_STATUS EFIAPI FakeList(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *, UINTN *length,
                           EFI_HII_HANDLE *handles) {
  // Length counts bytes, not handles: three lists need three times the size of a handle. An empty
  // database answers EFI_NOT_FOUND before the size is looked at, so a caller never gets a
  // successful, empty answer.
  UINTN need = gFake->Lists.size() * sizeof(EFI_HII_HANDLE);
  if (need == 0) return EFI_NOT_FOUND;
  if (*length < need) {
    *length = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Handles start at 1 because 0 would be the null handle.
  for (size_t i = 0; i < gFake->Lists.size(); ++i) handles[i] = reinterpret_cast<EFI_HII_HANDLE>(i + 1);
  *length = need;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeExport(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE handle, UINTN *size,
                             EFI_HII_PACKAGE_LIST_HEADER *buffer) {
  // Handle 1 becomes index 0. A null handle wraps round to the largest UINTN and so fails the
  // range check like any handle past the last list.
  size_t index = reinterpret_cast<UINTN>(handle) - 1;
  if (index >= gFake->Lists.size()) return EFI_NOT_FOUND;
  const Bytes &list = gFake->Lists[index];
  // The needed size is reported exactly, without rounding up. A caller that allocates what it is
  // told gets a buffer that ends with the list's last byte.
  if (*size < list.size()) {
    *size = list.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, list.data(), list.size());
  *size = list.size();
  return EFI_SUCCESS;
}

class VarstoreEnumeration : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
  }
  void TearDown() override {
    if (gFake != nullptr) gServices.HiiDatabase = saved_;
    gFake = nullptr;
    SetupTest::TearDown();
  }
  // Puts a database with these exports in the driver's place.
  void UseExports(std::vector<Bytes> lists) {
    fake_.Lists = std::move(lists);
    fake_.Protocol.ListPackageLists = FakeList;
    fake_.Protocol.ExportPackageLists = FakeExport;
    saved_ = gServices.HiiDatabase;
    gFake = &fake_;
    gServices.HiiDatabase = &fake_.Protocol;
  }
  EFI_HII_HANDLE Register(const Bytes &list) {
    EFI_HII_DATABASE_PROTOCOL *db = gServices.HiiDatabase;
    // The database takes lists of driver handles.
    static UINT8 marker;
    EFI_HANDLE driverHandle = nullptr;
    EXPECT_EQ(EFI_SUCCESS,
              BootServices()->InstallProtocolInterface(&driverHandle, &kG2, EFI_NATIVE_INTERFACE, &marker));
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(EFI_SUCCESS, db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()),
                                              driverHandle, &handle));
    return handle;
  }

  FakeDatabase fake_;
  EFI_HII_DATABASE_PROTOCOL *saved_ = nullptr;
};

TEST_F(VarstoreEnumeration, DriverFormsetsListEachVarstoreOnceAtItsFirstDeclaration) {
  std::vector<Entry> all = Take(EnumerateFormsetVarstores());
  std::vector<std::u16string> names;
  for (const Entry &e : all) names.push_back(std::get<0>(e));
  for (const char16_t *shared : {u"SetupMiscMemFlags", u"PlatformSupport", u"VO_BootOptions", u"VO_SecurityOptions"}) {
    // A name declared by several formsets must still be counted once. The failure message shows
    // just the first four characters, narrowed to char.
    EXPECT_EQ(1, std::count(names.begin(), names.end(), shared)) << std::string(shared, shared + 4);
  }
  // Every varstore of the driver's table is declared by some formset.
  for (const SetupVarstore &v : kSetupVarstores) {
    EXPECT_EQ(1, std::count(names.begin(), names.end(), std::u16string(v.Name)));
  }
}

TEST_F(VarstoreEnumeration, ForeignFormsetsInTheDatabaseAreListedOrSkipped) {
  // The database keeps only lists whose opcodes fit their packages; inside
  // that frame, declarations may still be cut short. Walks that run past
  // their container are covered below with exports given byte for byte.
  Register(PackageList(kListGuid, {FormsPackage(Concat({FormSet(kListGuid), Varstore(kG1, 1, 8, "Foreign"), End()}))}));
  Register(PackageList(
      kG1, {FormsPackage(Concat({FormSet(kListGuid), Op(0x24, Bytes(19, 0xFF)), Varstore(kG2, 2, 4, "Open", false),
                                 Varstore(kG2, 3, 3, "Kept"), End()}))}));
  std::vector<Entry> all = Take(EnumerateFormsetVarstores());
  EXPECT_EQ(1, std::count(all.begin(), all.end(), Entry(u"Foreign", true, 8)));
  EXPECT_EQ(1, std::count(all.begin(), all.end(), Entry(u"Kept", false, 3)));
  for (const Entry &e : all) EXPECT_NE(u"Open", std::get<0>(e).substr(0, 4));
  // The driver's own varstores are there as well.
  EXPECT_EQ(1,
            std::count_if(all.begin(), all.end(), [](const Entry &e) { return std::get<0>(e) == u"VO_BootOptions"; }));
}

TEST_F(VarstoreEnumeration, ExportsWalkedWithoutReadingOutside) {
  Bytes formset = Concat({FormSet(kListGuid), Varstore(kG1, 1, 4, "A")});
  Bytes badPackageLength = PackageList(kListGuid, {FormsPackage(Concat({formset, End()}))});
  badPackageLength[20] += 40;  // the forms package claims more than the list holds
  Bytes shortListLength = PackageList(kListGuid, {FormsPackage(Concat({formset, End()}))});
  shortListLength[16] = 30;  // PackageLength ends inside the forms package
  Bytes opcodeLengthOne = Concat({formset, Bytes{0x5C, 0x01}, Varstore(kG1, 2, 2, "B")});
  Bytes zeroLength = Concat({formset, Bytes{0x5C, 0x00, 0, 0}, Varstore(kG1, 2, 2, "B")});
  Bytes halfHeader = Concat({formset, Bytes{0x24}});
  Bytes unterminated = Concat({FormSet(kListGuid), Varstore(kG1, 1, 4, "A", false), Varstore(kG1, 2, 2, "B")});
  Bytes tooShortVarstore = Concat({FormSet(kListGuid), Op(0x24, Bytes(19, 0)), Varstore(kG1, 2, 2, "B")});

  struct Case {
    const char *name;
    std::vector<Bytes> lists;
    std::vector<Entry> expected;
  } cases[] = {
      {"names, GUIDs, sizes and kinds",
       {PackageList(kListGuid,
                    {FormsPackage(Concat({FormSet(kListGuid), Varstore(kG1, 1, 4, "A"), Varstore(kG2, 2, 4, "A"),
                                          VarstoreEfi(kG1, 3, 4, "E"), Op(0x25, Bytes(20, 0)), Varstore(kG1, 4, 2, "B"),
                                          Varstore(kG1, 5, 8, "A"), End()}))})},
       {{u"A", true, 4}, {u"A", false, 4}, {u"B", true, 2}}},
      {"the same varstore in two lists",
       {PackageList(kListGuid, {FormsPackage(Concat({formset, End()}))}),
        PackageList(kListGuid, {FormsPackage(Concat({FormSet(kListGuid), Varstore(kG1, 9, 6, "A"), End()}))})},
       {{u"A", true, 4}}},
      {"second formset of the package walked, second package not",
       {PackageList(kListGuid, {Package(0x04, Bytes(8, 0)),
                                FormsPackage(Concat({formset, End(), FormSet(kG1), Varstore(kG1, 1, 2, "B"), End()})),
                                FormsPackage(Concat({FormSet(kG2), Varstore(kG1, 1, 2, "C"), End()}))})},
       {{u"A", true, 4}, {u"B", true, 2}}},
      {"package longer than the list", {badPackageLength}, {}},
      {"list length inside a package", {shortListLength}, {}},
      {"opcode of length one", {PackageList(kListGuid, {FormsPackage(opcodeLengthOne)})}, {{u"A", true, 4}}},
      {"opcode of length zero", {PackageList(kListGuid, {FormsPackage(zeroLength)})}, {{u"A", true, 4}}},
      {"half an opcode header at the end", {PackageList(kListGuid, {FormsPackage(halfHeader)})}, {{u"A", true, 4}}},
      {"name without terminator", {PackageList(kListGuid, {FormsPackage(unterminated)})}, {{u"B", true, 2}}},
      {"varstore too short for its name",
       {PackageList(kListGuid, {FormsPackage(tooShortVarstore)})},
       {{u"B", true, 2}}},
      {"no formset", {PackageList(kListGuid, {FormsPackage(Varstore(kG1, 1, 4, "A"))})}, {}},
      {"strings only", {PackageList(kListGuid, {Package(0x04, Bytes(30, 0))})}, {}},
      {"list shorter than its header", {Bytes(12, 0)}, {}},
      {"no lists", {}, {}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    UseExports(c.lists);
    EXPECT_EQ(c.expected, Take(EnumerateFormsetVarstores()));
    gServices.HiiDatabase = saved_;
    gFake = nullptr;
  }
}

TEST_F(VarstoreEnumeration, ExtractFormsetIfrCopiesFromTheFormsetToThePackageEnd) {
  // The expected copy includes the End opcode, since everything from the formset to the end of its
  // package is taken.
  Bytes ifr = Concat({FormSet(kListGuid), Varstore(kG1, 1, 4, "A"), End()});
  Bytes leading = Op(0x5C, {0, 0});  // an opcode before the formset is not copied
  UseExports({PackageList(kListGuid, {Package(0x04, Bytes(8, 0)), FormsPackage(Concat({leading, ifr}))}),
              PackageList(kListGuid, {Package(0x04, Bytes(8, 0))})});
  UINTN length = 0;
  UINT8 *copy = nullptr;
  ASSERT_EQ(EFI_SUCCESS, ExtractFormsetIfr(reinterpret_cast<EFI_HII_HANDLE>(1), &length, &copy));
  EXPECT_EQ(ifr, Bytes(copy, copy + length));
  // The copy comes from pool and belongs to the caller.
  BootServices()->FreePool(copy);

  EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(2);
  // List 2 exports without error but holds only a package of type 0x04, so there is no formset to
  // copy.
  EXPECT_EQ(EFI_NOT_FOUND, ExtractFormsetIfr(handle, &length, &copy));
  EXPECT_EQ(EFI_NOT_FOUND, ExtractFormsetIfr(reinterpret_cast<EFI_HII_HANDLE>(3), &length, &copy));  // the export's
  EXPECT_EQ(EFI_INVALID_PARAMETER, ExtractFormsetIfr(nullptr, &length, &copy));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ExtractFormsetIfr(handle, nullptr, &copy));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ExtractFormsetIfr(handle, &length, nullptr));
}

TEST_F(VarstoreEnumeration, AllocationFailuresLeaveAnIncompleteListAndNoLeak) {
  std::vector<Entry> complete = Take(EnumerateFormsetVarstores());
  // Counted after the complete run has freed its list, so the sweep is compared with a state in
  // which no enumeration result is alive.
  size_t before = Pool().LiveBlocks();
  uint64_t runs = SweepAllocationFailures([&](uint64_t nth) {
    std::vector<Entry> some = Take(EnumerateFormsetVarstores());
    EXPECT_LE(some.size(), complete.size()) << "allocation " << nth;
    // What is listed is in the complete list, once (a varstore left out at
    // its first declaration may come in at a later one).
    for (const Entry &e : some) {
      // Whole entries are compared, size included, so a varstore picked up from a later
      // declaration must have the same size there as at its first.
      EXPECT_EQ(1, std::count(complete.begin(), complete.end(), e)) << "allocation " << nth;
      EXPECT_EQ(1, std::count(some.begin(), some.end(), e)) << "allocation " << nth;
    }
    EXPECT_EQ(before, Pool().LiveBlocks()) << "allocation " << nth;
  });
  // Guards the sweep itself: one that ended after a few allocations would pass the checks above
  // without having reached most of the entries.
  EXPECT_GT(runs, complete.size());
}

}  // namespace
