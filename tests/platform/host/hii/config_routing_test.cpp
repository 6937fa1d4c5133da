/*
 * Drives the HII configuration routing protocol through the protocol pointers of a booted host
 * machine. The fixture stores an eight-byte variable, starts the test driver and keeps its routing
 * protocol. The routing tests then send request text and compare the strings the driver recorded,
 * the text or block that came back, and how far the progress pointer moved. The final test leaves
 * routing aside and checks the package list exported from the database. Header text is built from
 * the driver's live path, so the driver must be started first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/hii/hii_platform.h"
#include "tests/platform/host/hii/hii_test_driver.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace hii_test;

class HiiRouting : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override { host::AddHiiPlatform(machine); }
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"TestConfig", kVarGuid, kVarAttributes, {1, 2, 3, 4, 5, 6, 7, 8}));
    Boot().RunSetupSteps();
    driver.Start(SystemTable());
    ASSERT_NE(nullptr, driver.HiiHandle());
    rt = driver.Routing();
  }
  std::u16string H() const {
    return host::BuildConfigHeader(kVarGuid, u"TestConfig", driver.Path().data(), driver.Path().size());
  }
  // Raises the hex letters a to f in [from, to); 32 is the distance between the two cases.
  // Keywords inside the range are already upper case and pass unchanged. The caller must keep to
  // within the string.
  static std::u16string Upper(std::u16string s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (s[i] >= u'a' && s[i] <= u'f') s[i] = static_cast<CHAR16>(s[i] - 32);
    }
    return s;
  }
  // ExtractConfig through the protocol; the results string is freed here.
  EFI_STATUS Extract(const std::u16string &request, std::u16string &results, size_t &progress) {
    CHAR16 *p = nullptr;
    CHAR16 *r = nullptr;
    EFI_STATUS s = rt->ExtractConfig(rt, request.c_str(), &p, &r);
    // Progress comes back as a pointer into the request, so the difference is an index in
    // characters, not bytes.
    progress = static_cast<size_t>(p - request.c_str());
    results = r != nullptr ? std::u16string(r) : u"";
    if (r != nullptr) BootServices()->FreePool(r);
    return s;
  }

  TestDriver driver;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *rt = nullptr;
};

// The elements of the store's five questions. Offset 2 is two bytes wide, and bytes 6 and 7 belong
// to no question, so they are not requested.
const std::u16string kElements =
    u"&OFFSET=0000&WIDTH=0001&OFFSET=0001&WIDTH=0001&OFFSET=0002&WIDTH=0002&OFFSET=0004&WIDTH=0001"
    u"&OFFSET=0005&WIDTH=0001";

TEST_F(HiiRouting, ExpandsALowerCaseHeaderOnlyRequestFromTheIfr) {
  std::u16string results;
  size_t progress = 0;
  ASSERT_EQ(EFI_SUCCESS, Extract(H(), results, progress));
  EXPECT_EQ(H().size(), progress);
  ASSERT_EQ(1u, driver.extracts.size());
  EXPECT_EQ(H() + kElements, driver.extracts[0]);
  EXPECT_NE(std::u16string::npos, results.find(u"&OFFSET=0002&WIDTH=0002&VALUE=0403"));

  // Upper case in GUID or NAME: the driver gets the bare header, and the
  // header-only answer comes back in lower case.
  const size_t path = H().find(u"&PATH=");
  // "GUID=" ends at 5 and its 32 digits at 37; "&NAME=" takes six more, so the name's digits start
  // at 43.
  for (auto [from, to] : {std::pair<size_t, size_t>{5, 37}, {43, path}}) {
    std::u16string upper = Upper(H(), from, to);
    ASSERT_EQ(EFI_SUCCESS, Extract(upper, results, progress));
    EXPECT_EQ(upper, driver.extracts.back());
    EXPECT_EQ(H(), results);
  }
}

TEST_F(HiiRouting, FindsTheDriverByPathInAnyCaseAndSplitsMultiRequests) {
  const size_t path = H().find(u"&PATH=") + 6;
  std::u16string upperPath = Upper(H(), path, H().size());
  std::u16string multi = upperPath + u"&OFFSET=0&WIDTH=1&" + H() + u"&OFFSET=2&WIDTH=2";
  std::u16string results;
  size_t progress = 0;
  ASSERT_EQ(EFI_SUCCESS, Extract(multi, results, progress));
  EXPECT_EQ(multi.size(), progress);
  ASSERT_EQ(2u, driver.extracts.size());
  // The driver's BlockToConfig answers in lower-case hex.
  EXPECT_EQ(H() + u"&OFFSET=0&WIDTH=1&VALUE=01&" + H() + u"&OFFSET=2&WIDTH=2&VALUE=0403", results);

  // The request whose path names no handle stops the walk at its "GUID".
  std::u16string unknown = H().substr(0, path) + u"7fff0400&OFFSET=0&WIDTH=1";
  std::u16string both = H() + u"&OFFSET=0&WIDTH=1&" + unknown;
  EXPECT_EQ(EFI_NOT_FOUND, Extract(both, results, progress));
  // "&OFFSET=0&WIDTH=1" is 17 characters and the joining '&' one more, so 18 past the first header
  // is the 'G' of the second request.
  EXPECT_EQ(H().size() + 18, progress);

  CHAR16 *p = nullptr;
  std::u16string config = H() + u"&OFFSET=0&WIDTH=1&VALUE=aa&" + H() + u"&OFFSET=5&WIDTH=1&VALUE=bb";
  ASSERT_EQ(EFI_SUCCESS, rt->RouteConfig(rt, config.c_str(), &p));
  EXPECT_EQ(config.c_str() + config.size(), p);
  EXPECT_EQ(2u, driver.routes.size());
  // Both parts go to the same driver and change bytes 0 and 5; the bytes no element names keep
  // their stored values.
  EXPECT_EQ((std::vector<UINT8>{0xaa, 2, 3, 4, 5, 0xbb, 7, 8}), GetVariable(u"TestConfig", kVarGuid));
}

TEST_F(HiiRouting, ProtocolCodecAnswersAsFirmwareDoes) {
  UINT8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CHAR16 *config = nullptr;
  CHAR16 *progress = nullptr;
  std::u16string request = Upper(H(), 5, H().size());
  ASSERT_EQ(EFI_SUCCESS, rt->BlockToConfig(rt, request.c_str(), block, 8, &config, &progress));
  EXPECT_EQ(H(), std::u16string(config));
  EXPECT_EQ(request.c_str() + request.size(), progress);
  BootServices()->FreePool(config);

  UINTN size = 8;
  // The last digits are the lowest byte: 0c lands at offset 2, 0b at 3 and 0a at 4. The size
  // returned is the last index written, 2 + 3 - 1 = 4.
  std::u16string resp = H() + u"&OFFSET=2&WIDTH=3&VALUE=0a0b0c";
  ASSERT_EQ(EFI_SUCCESS, rt->ConfigToBlock(rt, resp.c_str(), block, &size, &progress));
  EXPECT_EQ(4u, size);
  EXPECT_EQ((std::vector<UINT8>{1, 2, 0x0c, 0x0b, 0x0a, 6, 7, 8}), std::vector<UINT8>(block, block + 8));
  // The size is both input and output, so the 4 left by the last call must be replaced by the
  // block's real length.
  size = 8;
  EXPECT_EQ(EFI_INVALID_PARAMETER, rt->ConfigToBlock(rt, H().c_str(), block, &size, &progress));
  std::u16string tooFar = H() + u"&OFFSET=7&WIDTH=2&VALUE=0000";
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, rt->ConfigToBlock(rt, tooFar.c_str(), block, &size, &progress));
  // On a block that is too small the size means the bytes needed, 7 + 2 = 9, not a last index.
  EXPECT_EQ(9u, size);
  EXPECT_EQ(EFI_DEVICE_ERROR,
            rt->BlockToConfig(rt, (H() + u"&OFFSET=7&WIDTH=2").c_str(), block, 8, &config, &progress));
  EXPECT_EQ(0x0c, block[2]);
}

TEST_F(HiiRouting, ExportCarriesTheDriverHandlesDevicePath) {
  EFI_HII_DATABASE_PROTOCOL *db = driver.Database();
  UINTN size = 0;
  ASSERT_EQ(EFI_BUFFER_TOO_SMALL, db->ExportPackageLists(db, driver.HiiHandle(), &size, nullptr));
  std::vector<UINT8> out(size);
  ASSERT_EQ(EFI_SUCCESS, db->ExportPackageLists(db, driver.HiiHandle(), &size,
                                                reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(out.data())));
  std::vector<UINT8> forms = TestForms(), strings = TestStrings();
  // The package list header is a 16-byte GUID and a 4-byte length, so the first package starts at
  // 20.
  size_t at = 20;
  EXPECT_TRUE(std::equal(forms.begin(), forms.end(), out.begin() + at));
  at += forms.size();
  EXPECT_TRUE(std::equal(strings.begin(), strings.end(), out.begin() + static_cast<long>(at)));
  at += strings.size();
  // After the strings come a device path package, a 4-byte header plus the path, and a 4-byte end
  // package.
  ASSERT_EQ(out.size(), at + 4 + driver.Path().size() + 4);
  // A package header holds a 24-bit length and then the type, which puts the type in byte 3.
  EXPECT_EQ(EFI_HII_PACKAGE_DEVICE_PATH, out[at + 3]);
  EXPECT_TRUE(std::equal(driver.Path().begin(), driver.Path().end(), out.begin() + static_cast<long>(at) + 4));
  EFI_HANDLE owner = nullptr;
  ASSERT_EQ(EFI_SUCCESS, db->GetPackageListHandle(db, driver.HiiHandle(), &owner));
  EXPECT_EQ(driver.Handle(), owner);
}

}  // namespace
