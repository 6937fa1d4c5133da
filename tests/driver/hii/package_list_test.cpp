#include "driver/hii/package_list.h"

#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/hii/hii_string.h"
#include "tests/driver/hii/hii_support_fixture.h"
#include "tests/driver/hii/string_package_builder.h"

namespace {

constexpr EFI_GUID kListA = {0xA1A1A1A1, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr EFI_GUID kListB = {0xB2B2B2B2, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

class PackageLists : public HiiSupportTest {
 protected:
  // Both arrays start with a 4-byte total length, followed by a single string package, as there is
  // one language in each.
  std::vector<UINT8> strings_ = BuildStringPackageArray({{"en-US", {{1, u"English"}, {2, u"Two"}}}});
  std::vector<UINT8> more_ = BuildStringPackageArray({{"de-DE", {{1, u"Deutsch"}, {2, u"Zwei"}}}});
};

// The database protocol of `inner`, except that an export into a buffer too
// small for the list leaves the buffer as it was.
struct HeaderlessExports {
  explicit HeaderlessExports(EFI_HII_DATABASE_PROTOCOL *inner) : Protocol(*inner) {
    gInner = inner;
    Protocol.ExportPackageLists = Export;
  }
  static EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE handle, UINTN *size,
                                  EFI_HII_PACKAGE_LIST_HEADER *buffer) {
    UINTN needed = 0;
    EFI_STATUS status = gInner->ExportPackageLists(gInner, handle, &needed, nullptr);
    if (status == EFI_BUFFER_TOO_SMALL && size != nullptr && *size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    return gInner->ExportPackageLists(gInner, handle, size, buffer);
  }
  static inline EFI_HII_DATABASE_PROTOCOL *gInner = nullptr;
  EFI_HII_DATABASE_PROTOCOL Protocol;
};

// Relies on the null handle that ends the array. The array pointer itself must not be null, so
// callers check that first.
size_t Count(const EFI_HII_HANDLE *handles) {
  size_t n = 0;
  while (handles[n] != nullptr) ++n;
  return n;
}

TEST_F(PackageLists, AddedListCarriesTheGuidAndEveryPackageInOrder) {
  EFI_HII_HANDLE handle = AddPackageList(&kListA, nullptr, strings_.data(), more_.data(), nullptr);
  ASSERT_NE(handle, nullptr);

  EFI_GUID guid{};
  ASSERT_EQ(GetPackageListGuid(handle, &guid), EFI_SUCCESS);
  EXPECT_TRUE(GuidEquals(guid, kListA));

  UINTN size = 0;
  ASSERT_EQ(gServices.HiiDatabase->ExportPackageLists(gServices.HiiDatabase, handle, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> exported(size);
  ASSERT_EQ(gServices.HiiDatabase->ExportPackageLists(gServices.HiiDatabase, handle, &size,
                                                      reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(exported.data())),
            EFI_SUCCESS);
  // Header, both string packages as given, end package.
  std::vector<UINT8> expected(strings_.begin() + 4, strings_.end());
  expected.insert(expected.end(), more_.begin() + 4, more_.end());
  ASSERT_EQ(exported.size(), 20 + expected.size() + 4);
  EXPECT_EQ(std::vector<UINT8>(exported.begin() + 20, exported.end() - 4), expected);
  EXPECT_EQ(std::vector<UINT8>(exported.end() - 4, exported.end()), (std::vector<UINT8>{0x04, 0, 0, 0xDF}));
}

TEST_F(PackageLists, EmptyArraysRegisterNothing) {
  // The length counts its own 4 bytes, so a value of 4 means that no package follows.
  const UINT8 empty[4] = {4, 0, 0, 0};
  EFI_HII_HANDLE *before = ListPackageListHandles(nullptr);
  EXPECT_EQ(AddPackageList(&kListA, nullptr, empty, empty, nullptr), nullptr);
  EFI_HII_HANDLE *after = ListPackageListHandles(nullptr);
  EXPECT_EQ(before == nullptr ? 0 : Count(before), after == nullptr ? 0 : Count(after));
  PoolFree(before);
  PoolFree(after);
}

// The database keeps one list per GUID: a second list with the GUID of a
// registered one is refused.
TEST_F(PackageLists, ListsHandlesByGuidInListedOrder) {
  EFI_HII_HANDLE a = AddPackageList(&kListA, nullptr, strings_.data(), nullptr);
  EFI_HII_HANDLE b = AddPackageList(&kListB, nullptr, strings_.data(), nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(AddPackageList(&kListA, nullptr, more_.data(), nullptr), nullptr);

  EFI_HII_HANDLE *all = ListPackageListHandles(nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_GE(Count(all), 2u);
  size_t at = 0;
  while (all[at] != nullptr && all[at] != a) ++at;
  ASSERT_NE(all[at], nullptr);
  EXPECT_EQ(all[at + 1], b);  // listed in registration order
  PoolFree(all);

  EFI_HII_HANDLE *onlyA = ListPackageListHandles(&kListA);
  ASSERT_NE(onlyA, nullptr);
  ASSERT_EQ(Count(onlyA), 1u);
  EXPECT_EQ(onlyA[0], a);
  PoolFree(onlyA);

  EFI_HII_HANDLE *onlyB = ListPackageListHandles(&kListB);
  ASSERT_NE(onlyB, nullptr);
  ASSERT_EQ(Count(onlyB), 1u);
  EXPECT_EQ(onlyB[0], b);
  PoolFree(onlyB);

  EXPECT_EQ(ListPackageListHandles(&kStringsPackageListGuid), nullptr);
}

TEST_F(PackageLists, Sweeps) {
  SweepAllocations([&](uint64_t failing) {
    EFI_HII_HANDLE handle = AddPackageList(&kListA, nullptr, strings_.data(), nullptr);
    if (failing == 0) { ASSERT_NE(handle, nullptr); }
    if (handle != nullptr) gServices.HiiDatabase->RemovePackageList(gServices.HiiDatabase, handle);
  });

  AddPackageList(&kListB, nullptr, strings_.data(), nullptr);
  EFI_HII_HANDLE a = AddPackageList(&kListA, nullptr, strings_.data(), nullptr);
  SweepAllocations([&](uint64_t failing) {
    EFI_HII_HANDLE *handles = ListPackageListHandles(&kListA);
    // Any failure drops the list or the handle whose GUID could not be read.
    if (failing == 0) {
      ASSERT_NE(handles, nullptr);
      EXPECT_EQ(handles[0], a);
    } else {
      EXPECT_TRUE(handles == nullptr || handles[0] == a);
    }
    PoolFree(handles);
  });
  // A database that leaves a buffer too small for the list alone: the GUID
  // comes from an export of the whole list.
  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  HeaderlessExports headerless(database);
  gServices.HiiDatabase = &headerless.Protocol;
  SweepAllocations([&](uint64_t failing) {
    EFI_GUID guid{};
    EXPECT_EQ(GetPackageListGuid(a, &guid), failing ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS);
    if (!failing) EXPECT_TRUE(GuidEquals(guid, kListA));
  });
  gServices.HiiDatabase = database;
}

// A database whose exports all fail: a GUID it answers came from elsewhere.
struct FailingExports {
  explicit FailingExports(EFI_HII_DATABASE_PROTOCOL *inner) : Protocol(*inner) { Protocol.ExportPackageLists = Export; }
  static EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *,
                                  EFI_HII_PACKAGE_LIST_HEADER *) {
    return EFI_DEVICE_ERROR;
  }
  EFI_HII_DATABASE_PROTOCOL Protocol;
};

// The lists the driver registered at start are known by their GUIDs without
// an export; any other list is still exported.
TEST_F(PackageLists, NotedListsAnswerWithoutAnExport) {
  EFI_HII_HANDLE a = AddPackageList(&kListA, nullptr, strings_.data(), nullptr);
  EFI_HII_HANDLE b = AddPackageList(&kListB, nullptr, strings_.data(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  NoteOwnPackageList(a, &kListA);
  NoteOwnPackageList(nullptr, &kListB);  // nothing to note

  EFI_HII_DATABASE_PROTOCOL *database = gServices.HiiDatabase;
  FailingExports failing(database);
  gServices.HiiDatabase = &failing.Protocol;
  EFI_GUID guid{};
  EXPECT_EQ(GetPackageListGuid(a, &guid), EFI_SUCCESS);
  EXPECT_TRUE(GuidEquals(guid, kListA));
  EXPECT_EQ(GetPackageListGuid(b, &guid), EFI_DEVICE_ERROR);
  EXPECT_EQ(GetPackageListGuid(nullptr, &guid), EFI_DEVICE_ERROR);
  gServices.HiiDatabase = database;
}

// The host database, as firmware, writes the list header into a buffer that
// holds only the header: the GUID is read from it, without pool.
TEST_F(PackageLists, GuidReadFromTheListHeaderWithoutPool) {
  EFI_HII_HANDLE a = AddPackageList(&kListA, nullptr, strings_.data(), more_.data(), nullptr);
  ASSERT_NE(a, nullptr);
  uint64_t before = Pool().AllocationCount();
  Pool().FailAllocationsFrom(1);
  EFI_GUID guid{};
  EXPECT_EQ(GetPackageListGuid(a, &guid), EFI_SUCCESS);
  Pool().ClearFailures();
  EXPECT_TRUE(GuidEquals(guid, kListA));
  EXPECT_EQ(before, Pool().AllocationCount());
}

}  // namespace
