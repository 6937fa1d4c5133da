// ExtractConfig and RouteConfig against the variables of the host platform.
#include <string>
#include <vector>

#include "driver/content/setup_variables.h"
#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "platform/components/password_service/password_service.h"
#include "platform/host/hii/config_string.h"
#include "tests/support/config_header.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/password_service_protocol.h"

namespace {

// A configuration header with the path of an end node, as the browser writes it.
std::u16string Header(const EFI_GUID &guid, std::u16string_view name) {
  // The four bytes are an end node: type 7f, subtype ff, then the length 0004 in little-endian
  // order.
  return ConfigHeader(guid, name, {0x7f, 0xff, 0x04, 0x00});
}

class ConfigAccessTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    // One formset's instance serves all the tests. Which variable is read or written follows from
    // the GUID and name in the configuration string, so SetupVariableGuid and FactoryVariableGuid
    // both go through it.
    access_ = &gDriver.Formsets[0].ConfigAccess;
  }
  // Copies the returned string before freeing its pool block, so callers own nothing from the
  // pool. If the driver returns no string, *results keeps its earlier content.
  EFI_STATUS Extract(const std::u16string &request, std::u16string *results) {
    CHAR16 *progress = nullptr;
    CHAR16 *out = nullptr;
    EFI_STATUS status = access_->ExtractConfig(access_, request.c_str(), &progress, &out);
    if (out != nullptr) {
      *results = out;
      BootServices()->FreePool(out);
    }
    return status;
  }
  EFI_STATUS Route(const std::u16string &configuration) {
    // Needed even though nobody reads it, because RouteConfig refuses a null progress pointer.
    CHAR16 *progress = nullptr;
    return access_->RouteConfig(access_, configuration.c_str(), &progress);
  }
  // Counts every SetVariable that reaches the store.
  int CountWrites() {
    // Call this after a test's own preparations, since writes from then on are counted. The count
    // is read from writes_.
    writes_ = 0;
    Machine().Variables().SetWriteFilter([this](const std::u16string &, const EFI_GUID &, UINT32, UINTN) {
      ++writes_;
      // Success from the filter lets the write go ahead, so counting does not change the outcome.
      return EFI_SUCCESS;
    });
    return 0;
  }
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *access_ = nullptr;
  int writes_ = 0;
};

TEST_F(ConfigAccessTest, ExtractReturnsTheVariableBytes) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_BootOptions", SetupVariableGuid, kNvBsRt, {1, 2, 3, 4, 5, 6}));
  std::u16string results;
  ASSERT_EQ(EFI_SUCCESS, Extract(Header(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=2&WIDTH=3", &results));
  EXPECT_NE(std::u16string::npos, results.find(u"&OFFSET=2&WIDTH=3&VALUE=050403"))
      << std::string(results.begin(), results.end());
}

std::u16string Upper(std::u16string text) {
  for (char16_t &c : text) {
    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// A request of the header alone (as the routing protocol passes one on when
// GUID or NAME are in upper case) answers every byte of the varstore, and
// Progress stops at the end of the request.
TEST_F(ConfigAccessTest, HeaderOnlyRequestAnswersTheWholeVarstore) {
  std::vector<UINT8> bytes(39);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<UINT8>(0xA0 + i);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PlatformSupport", SetupVariableGuid, kBsRt, bytes));
  // BlockToConfig writes a value's last byte first.
  const std::u16string value = u"VALUE=" + host::HexValue(bytes.data(), bytes.size());
  const std::u16string header = Header(SetupVariableGuid, u"PlatformSupport");
  for (const std::u16string &request : {header, Upper(header), header + u"&"}) {
    SCOPED_TRACE(std::string(request.begin(), request.end()));
    CHAR16 *progress = nullptr;
    CHAR16 *results = nullptr;
    ASSERT_EQ(EFI_SUCCESS, access_->ExtractConfig(access_, request.c_str(), &progress, &results));
    ASSERT_NE(nullptr, results);
    std::u16string answer = results;
    BootServices()->FreePool(results);
    EXPECT_EQ(request.c_str() + request.size(), progress);
    EXPECT_NE(std::u16string::npos, answer.find(u"&OFFSET=0&WIDTH=27&" + value))
        << std::string(answer.begin(), answer.end());
  }
}

TEST_F(ConfigAccessTest, ArgumentAndVariableErrors) {
  CHAR16 *progress = nullptr;
  CHAR16 *results = nullptr;
  std::u16string request = Header(SetupVariableGuid, u"VO_BootOptions");
  EXPECT_EQ(EFI_INVALID_PARAMETER, access_->ExtractConfig(access_, request.c_str(), nullptr, &results));
  EXPECT_EQ(EFI_INVALID_PARAMETER, access_->ExtractConfig(access_, request.c_str(), &progress, nullptr));
  // A null request is answered with EFI_NOT_FOUND, unlike the null configuration below, which is
  // an invalid parameter.
  EXPECT_EQ(EFI_NOT_FOUND, access_->ExtractConfig(access_, nullptr, &progress, &results));
  EXPECT_EQ(EFI_INVALID_PARAMETER, access_->RouteConfig(access_, nullptr, &progress));
  EXPECT_EQ(EFI_INVALID_PARAMETER, access_->RouteConfig(access_, request.c_str(), nullptr));

  std::u16string missing;
  EXPECT_EQ(EFI_NOT_FOUND, Extract(Header(SetupVariableGuid, u"NoSuchStore") + u"&OFFSET=0&WIDTH=1", &missing));
  EXPECT_EQ(EFI_NOT_FOUND, Route(Header(SetupVariableGuid, u"NoSuchStore") + u"&OFFSET=0&WIDTH=1&VALUE=01"));
  EXPECT_FALSE(GetVariable(u"NoSuchStore", SetupVariableGuid).has_value());  // not created
  // This header has a GUID of the wrong length and no PATH, so it is refused as malformed before a
  // variable is looked for.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Route(u"GUID=00&NAME=00"));
}

TEST_F(ConfigAccessTest, RouteKeepsTheAttributesOfTheVariable) {
  // SecurtiyMemFlags is written by the driver at start as a volatile variable.
  UINT32 attributes = 0;
  ASSERT_TRUE(GetVariable(u"SecurtiyMemFlags", SetupVariableGuid, &attributes).has_value());
  ASSERT_EQ(kBsRt, attributes);
  // Changes one byte out of nine. The checks below show that the rest of the variable is kept: the
  // size stays 9 and the attributes are those it had before.
  ASSERT_EQ(EFI_SUCCESS, Route(Header(SetupVariableGuid, u"SecurtiyMemFlags") + u"&OFFSET=1&WIDTH=1&VALUE=05"));
  auto data = GetVariable(u"SecurtiyMemFlags", SetupVariableGuid, &attributes);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(kBsRt, attributes);
  EXPECT_EQ(9u, data->size());
  EXPECT_EQ(5, (*data)[1]);
}

TEST_F(ConfigAccessTest, UnchangedDataIsNotWrittenButCommitsPendingPasswords) {
  auto before = GetVariable(u"VO_BootOptions", SetupVariableGuid);
  ASSERT_TRUE(before.has_value());
  const std::u16string value = host::HexValue(before->data() + 3, 1);
  gDriver.PasswordsChanged = TRUE;
  CountWrites();
  EXPECT_EQ(EFI_SUCCESS, Route(Header(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=3&WIDTH=1&VALUE=" + value));
  EXPECT_EQ(0, writes_);
  EXPECT_FALSE(gDriver.PasswordsChanged);
}

TEST_F(ConfigAccessTest, FactoryConfigFlagsIsNeverWritten) {
  auto before = GetVariable(u"FactoryConfigFlags", FactoryVariableGuid);
  CountWrites();
  EXPECT_EQ(EFI_SUCCESS, Route(Header(FactoryVariableGuid, u"FactoryConfigFlags") + u"&OFFSET=0&WIDTH=1&VALUE=ff"));
  EXPECT_EQ(0, writes_);
  EXPECT_EQ(before, GetVariable(u"FactoryConfigFlags", FactoryVariableGuid));

  // Its name does not make a malformed header acceptable.
  std::u16string garbled = Header(FactoryVariableGuid, u"FactoryConfigFlags") + u"&OFFSET=0&WIDTH=1&VALUE=ff";
  garbled[7] = u'z';
  EXPECT_EQ(EFI_INVALID_PARAMETER, Route(garbled));
}

TEST_F(ConfigAccessTest, FailedSaveKeepsTheOldValueAndThePendingPasswords) {
  auto before = GetVariable(u"VO_BootOptions", SetupVariableGuid);
  gDriver.PasswordsChanged = TRUE;
  // Refuses every write at the store, so the merge succeeds and only the final SetVariable fails.
  // Its status must reach the caller unchanged.
  Machine().Variables().SetWriteFilter(
      [](const std::u16string &, const EFI_GUID &, UINT32, UINTN) { return EFI_DEVICE_ERROR; });
  EXPECT_EQ(EFI_DEVICE_ERROR, Route(Header(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=3&WIDTH=1&VALUE=2a"));
  // Removed before the second Route, so that its failure comes from the merge and not from this
  // filter.
  Machine().Variables().SetWriteFilter(nullptr);
  EXPECT_EQ(before, GetVariable(u"VO_BootOptions", SetupVariableGuid));
  // The flag survives a failed save, which leaves the passwords pending for a later successful
  // one.
  EXPECT_TRUE(gDriver.PasswordsChanged);

  // An element past the end of the variable fails the merge: nothing written.
  EXPECT_NE(EFI_SUCCESS, Route(Header(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=6&WIDTH=1&VALUE=01"));
  EXPECT_EQ(before, GetVariable(u"VO_BootOptions", SetupVariableGuid));
}

TEST_F(ConfigAccessTest, SuccessfulSaveCommitsPendingPasswordsOnce) {
  PasswordServiceProtocol *service = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr,
                                                        reinterpret_cast<VOID **>(&service)));
  gDriver.PasswordsChanged = TRUE;
  ASSERT_EQ(EFI_SUCCESS, Route(Header(SetupVariableGuid, u"VO_BootOptions") + u"&OFFSET=3&WIDTH=1&VALUE=2a"));
  EXPECT_EQ(0x2a, (*GetVariable(u"VO_BootOptions", SetupVariableGuid))[3]);
  EXPECT_FALSE(gDriver.PasswordsChanged);
  // The cleared flag alone would not show that the service was called. The counters do, and they
  // also rule out a second commit or a discard.
  platform::PasswordServiceActivity activity = {};
  ASSERT_EQ(EFI_SUCCESS, platform::GetPasswordServiceActivity(service, &activity));
  EXPECT_EQ(1u, activity.Commits);
  EXPECT_EQ(0u, activity.Discards);
}

TEST_F(ConfigAccessTest, FeatureByteAndBuildIdGoToTheSmmSide) {
  // A valid feature byte is stored by the SMM handler; a corrupted one is refused
  // and the variable keeps its text.
  const std::u16string valid = u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F";
  auto valueOf = [&](const std::u16string &text) {
    // VALUE of a whole UCS-2 text: the bytes little-endian, written last byte first.
    std::vector<UINT8> bytes;
    for (char16_t c : text) {
      bytes.push_back(c & 0xff);
      bytes.push_back(c >> 8);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return std::make_pair(host::HexValue(bytes.data(), bytes.size()), bytes.size());
  };
  auto [validHex, validWidth] = valueOf(valid);
  auto element = [](size_t width) {
    char buf[64];
    snprintf(buf, sizeof(buf), "&OFFSET=0&WIDTH=%04zx&VALUE=", width);
    return std::u16string(buf, buf + strlen(buf));
  };
  EXPECT_EQ(EFI_SUCCESS, Route(Header(FactoryVariableGuid, u"FactoryConfig") + element(validWidth) + validHex));
  auto stored = GetVariable(u"FactoryConfig", FactoryVariableGuid);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(0, memcmp(stored->data(), valid.c_str(), valid.size() * 2));

  auto [badHex, badWidth] = valueOf(u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.00");
  EXPECT_NE(EFI_SUCCESS, Route(Header(FactoryVariableGuid, u"FactoryConfig") + element(badWidth) + badHex));
  EXPECT_EQ(stored, GetVariable(u"FactoryConfig", FactoryVariableGuid));
}

}  // namespace

namespace {

// The factory texts of any size, whole characters or not, terminated or not:
// ExtractConfig gives the text within the variable's bytes (a last odd byte is
// half a character; beyond the variable, zeros), and a text routed back is
// handed to the SMM side, which stores it, without a read outside any buffer.
TEST_F(ConfigAccessTest, FactoryTextsOfAnySizeAreMeasuredWithinTheirBytes) {
  struct Store {
    const char16_t *name;
    size_t layout;
    std::u16string routed;  // a text the SMM side accepts
  } stores[] = {{u"BuildId", 112, u"XQ"}, {u"FactoryConfig", 500, u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F"}};
  for (const Store &store : stores) {
    for (size_t size : {size_t{1}, size_t{7}, size_t{8}, store.layout - 1, store.layout + 1}) {
      SCOPED_TRACE(std::string(store.name, store.name + std::char_traits<char16_t>::length(store.name)) + " of " +
                   std::to_string(size) + " bytes");
      std::vector<UINT8> stored(size);
      for (size_t i = 0; i < size; ++i) stored[i] = i % 2 != 0 ? 0 : "A1B"[i / 2 % 3];
      ASSERT_EQ(EFI_SUCCESS, SetVariable(store.name, FactoryVariableGuid, kNvBsRt, stored));

      std::vector<UINT8> expected(store.layout, 0);
      for (size_t i = 0; i + 1 < size && i + 1 < store.layout; i += 2) expected[i] = stored[i];
      std::u16string results;
      ASSERT_EQ(
          EFI_SUCCESS,
          Extract(Header(FactoryVariableGuid, store.name) + host::BuildRequestElement(0, store.layout), &results));
      EXPECT_NE(std::u16string::npos, results.find(host::BuildRequestElement(0, store.layout) + u"&VALUE=" +
                                                   host::HexValue(expected.data(), expected.size())));

      // Routed with its terminator, or (over the seven bytes) without one:
      // what follows in the variable is half a character.
      std::vector<UINT8> text;
      for (char16_t c : size == 7 ? store.routed : store.routed + u'\0') {
        text.push_back(static_cast<UINT8>(c));
        text.push_back(static_cast<UINT8>(c >> 8));
      }
      ASSERT_EQ(EFI_SUCCESS, Route(Header(FactoryVariableGuid, store.name) + host::BuildRequestElement(0, text.size()) +
                                   u"&VALUE=" + host::HexValue(text.data(), text.size())));
      auto now = GetVariable(store.name, FactoryVariableGuid);
      ASSERT_TRUE(now.has_value());
      ASSERT_GE(now->size(), text.size());
      EXPECT_TRUE(std::equal(text.begin(), text.end(), now->begin()));
    }
  }
}

}  // namespace
