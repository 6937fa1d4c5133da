// Start-up on the whole host platform: what the driver registers and installs.
#include <vector>

#include "driver/base/services.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/hii/hii_string.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/info_string_locator_protocol.h"

namespace {

struct ListedPackages {
  int strings = 0;
  int forms = 0;
};

class EntryTest : public SetupTest {
 protected:
  // Package counts of one exported list, by type.
  ListedPackages Packages(EFI_HII_HANDLE handle, EFI_GUID *listGuid) {
    // Exports the list in two steps: a call with size 0 must fail and report the size needed, then
    // a buffer of that size receives the list.
    EFI_HII_DATABASE_PROTOCOL *db = Hii().DatabaseProtocol();
    UINTN size = 0;
    EXPECT_EQ(EFI_BUFFER_TOO_SMALL, db->ExportPackageLists(db, handle, &size, nullptr));
    std::vector<UINT8> buffer(size);
    auto *list = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(buffer.data());
    EXPECT_EQ(EFI_SUCCESS, db->ExportPackageLists(db, handle, &size, list));
    *listGuid = list->PackageListGuid;
    ListedPackages counts;
    // Packages follow the list header back to back. The condition keeps the 4-byte package header
    // inside the buffer before it is read.
    for (size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER); at + 4 <= size;) {
      auto *header = reinterpret_cast<EFI_HII_PACKAGE_HEADER *>(buffer.data() + at);
      if (HiiPackageType(header) == EFI_HII_PACKAGE_STRINGS) counts.strings++;
      if (HiiPackageType(header) == EFI_HII_PACKAGE_FORMS) counts.forms++;
      // The end package closes the list. A length of 0 would leave the position unchanged and loop
      // forever, so it stops the walk too.
      if (HiiPackageType(header) == EFI_HII_PACKAGE_END || HiiPackageLength(header) == 0) break;
      // A package's length includes its own header, so adding it lands on the next one.
      at += HiiPackageLength(header);
    }
    return counts;
  }
};

TEST_F(EntryTest, RegistersFourFormsetsAndTheStringsOnlyList) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());

  for (UINTN i = 0; i < kFormsetCount; ++i) {
    const FormsetPrivate &record = gDriver.Formsets[i];
    EXPECT_EQ(kFormsetPrivateSignature, record.Signature);
    EXPECT_TRUE(GuidEquals(*kFormPackages[i].FormsetGuid, record.FormsetGuid));

    // The handle carries the vendor device path and the config-access instance.
    FormsetVendorDevicePath *path = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(record.DriverHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                          reinterpret_cast<VOID **>(&path)));
    EXPECT_EQ(HARDWARE_DEVICE_PATH, path->Vendor.Header.Type);
    EXPECT_EQ(HW_VENDOR_DP, path->Vendor.Header.SubType);
    EXPECT_TRUE(GuidEquals(record.FormsetGuid, path->Vendor.Guid));
    EXPECT_EQ(END_DEVICE_PATH_TYPE, path->End.Type);
    VOID *access = nullptr;
    EXPECT_EQ(EFI_SUCCESS,
              BootServices()->HandleProtocol(record.DriverHandle, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &access));
    EXPECT_EQ(&record.ConfigAccess, access);

    EFI_GUID listGuid;
    ListedPackages counts = Packages(record.HiiHandle, &listGuid);
    EXPECT_TRUE(GuidEquals(record.FormsetGuid, listGuid));
    EXPECT_EQ(14, counts.strings);
    EXPECT_EQ(1, counts.forms);
    EXPECT_EQ(record.HiiHandle, FormsetHandle(record.FormsetGuid));
  }

  EFI_GUID listGuid;
  ListedPackages shared = Packages(gServices.SharedStringsHandle, &listGuid);
  EXPECT_TRUE(GuidEquals(kStringsPackageListGuid, listGuid));
  EXPECT_EQ(14, shared.strings);
  EXPECT_EQ(0, shared.forms);

  EXPECT_EQ(nullptr, FormsetHandle(kStringsPackageListGuid));
  VOID *locator = nullptr;
  EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kInfoStringLocatorProtocolGuid, nullptr, &locator));
}

TEST_F(EntryTest, EveryFormsetListReportsTheFourteenLanguagesInOrder) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  EFI_HII_STRING_PROTOCOL *strings = Hii().StringProtocol();
  for (UINTN i = 0; i < kFormsetCount; ++i) {
    char languages[256] = {};
    // In: the capacity of the buffer. The list needs 84 bytes, fourteen codes of 5 characters, 13
    // separators and the null, so 256 is ample.
    UINTN size = sizeof(languages);
    ASSERT_EQ(EFI_SUCCESS, strings->GetLanguages(strings, gDriver.Formsets[i].HiiHandle, languages, &size));
    // Compares the whole string, so a changed order or a differently spelled code fails as well as
    // a missing language.
    EXPECT_STREQ("en-US;da-DA;de-DE;es-ES;fi-FI;fr-FR;it-IT;ja-JA;nl-BE;no-NO;pt-PT;sv-SV;zh-CN;zh-TW", languages);
  }
}

// A database that refuses the Advanced package list: the second formset.
EFI_HII_DATABASE_PROTOCOL *gRealDatabase;
// The database's own function, kept in a global because RefuseAdvanced is a plain function pointer
// and cannot capture it.
EFI_STATUS(EFIAPI *gRealNewPackageList)
(const EFI_HII_DATABASE_PROTOCOL *, const EFI_HII_PACKAGE_LIST_HEADER *, EFI_HANDLE, EFI_HII_HANDLE *);

EFI_STATUS EFIAPI RefuseAdvanced(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_HII_PACKAGE_LIST_HEADER *List,
                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  // Only the list with this GUID is refused. The others go on to the real database, so whatever is
  // absent afterwards follows from this one failure.
  if (GuidEquals(List->PackageListGuid, kAdvancedFormsetGuid)) return EFI_OUT_OF_RESOURCES;
  return gRealNewPackageList(This, List, DriverHandle, Handle);
}

TEST_F(EntryTest, AFailedSecondFormsetStopsTheLoopButNotTheRest) {
  Boot().AddSetupStep([](host::Boot &boot) {
    gRealDatabase = host::HiiPlatform::Of(boot)->DatabaseProtocol();
    gRealNewPackageList = gRealDatabase->NewPackageList;
    gRealDatabase->NewPackageList = RefuseAdvanced;
  });
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, StartDriver());

  EXPECT_NE(nullptr, FormsetHandle(kUefiDriversFormsetGuid));
  EXPECT_EQ(nullptr, FormsetHandle(kAdvancedFormsetGuid));
  EXPECT_EQ(nullptr, FormsetHandle(kSecurityFormsetGuid));
  EXPECT_EQ(nullptr, FormsetHandle(kMainFormsetGuid));
  EXPECT_EQ(nullptr, gDriver.Formsets[2].DriverHandle);  // Security was not attempted
  EXPECT_NE(nullptr, gServices.SharedStringsHandle);
  VOID *locator = nullptr;
  EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kInfoStringLocatorProtocolGuid, nullptr, &locator));
  EXPECT_TRUE(GetVariable(u"PlatformSupport", SetupVariableGuid).has_value());
  gRealDatabase->NewPackageList = gRealNewPackageList;
}

TEST_F(EntryTest, NullGuidFindsNoFormset) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // Calls the driver's function directly because the case needs a null pointer, and the
  // FormsetHandle helper is given a GUID.
  EXPECT_EQ(nullptr, GetFormsetHiiHandle(nullptr));
}

}  // namespace
