#include "driver/hii/browser_data.h"

#include <string>

#include "driver/base/pool.h"
#include "platform/host/hii/form_browser.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/driver/hii/hii_support_fixture.h"
#include "tests/platform/host/hii/hii_test_driver.h"

namespace {

// Forwards to the platform's routing protocol and keeps the texts the
// driver hands to BlockToConfig and ConfigToBlock.
struct RoutingProbe {
  // A copy of the platform's protocol in which two functions are replaced. The driver is given its
  // address in place of Real.
  EFI_HII_CONFIG_ROUTING_PROTOCOL Protocol;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Real;
  std::u16string LastRequest;
  std::u16string LastResponse;
};
// Lets the probe functions reach their probe; set in SetUp, so they must not be called outside a
// running test.
RoutingProbe *gProbe = nullptr;

EFI_STATUS EFIAPI ProbeBlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigRequest,
                                     const UINT8 *Block, UINTN BlockSize, CHAR16 **Config, CHAR16 **Progress) {
  gProbe->LastRequest = ConfigRequest;
  // Passes Real and not This, which is the probe's copy, so the platform gets its own instance
  // back.
  return gProbe->Real->BlockToConfig(gProbe->Real, ConfigRequest, Block, BlockSize, Config, Progress);
}

EFI_STATUS EFIAPI ProbeConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp,
                                     UINT8 *Block, UINTN *BlockSize, CHAR16 **Progress) {
  gProbe->LastResponse = ConfigResp;
  return gProbe->Real->ConfigToBlock(gProbe->Real, ConfigResp, Block, BlockSize, Progress);
}

class BrowserData : public HiiSupportTest {
 protected:
  void SetUp() override {
    HiiSupportTest::SetUp();
    ASSERT_EQ(SetVariable(u"TestConfig", hii_test::kVarGuid, hii_test::kVarAttributes, {1, 1, 7, 0, 1, 0, 0x66, 0x77}),
              EFI_SUCCESS);
    driver_.Start(SystemTable());
    ASSERT_NE(driver_.HiiHandle(), nullptr);
    probe_.Protocol = *gServices.HiiConfigRouting;
    probe_.Protocol.BlockToConfig = ProbeBlockToConfig;
    probe_.Protocol.ConfigToBlock = ProbeConfigToBlock;
    probe_.Real = gServices.HiiConfigRouting;
    gProbe = &probe_;
    gServices.HiiConfigRouting = &probe_.Protocol;
  }
  void TearDown() override {
    gProbe = nullptr;
    HiiSupportTest::TearDown();
  }

  host::FormBrowser &Browser() { return host::HiiPlatform::Of(Boot())->Browser(); }
  // Returns a copy, so a test can hold the state from before a change against the one after it. It
  // is empty when the browser has no data for the varstore.
  std::vector<UINT8> Pending() {
    const std::vector<UINT8> *data = Browser().PendingData("TestConfig");
    return data != nullptr ? *data : std::vector<UINT8>{};
  }

  hii_test::TestDriver driver_;
  RoutingProbe probe_{};
};

TEST_F(BrowserData, GetWritesThePendingElementsAtTheirOffsets) {
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  ASSERT_EQ(Browser().SetQuestionValue(hii_test::kTimeout, 42), EFI_SUCCESS);
  UINT8 buffer[8];
  // A fill that differs from the stored 0x66 and 0x77, so the last two bytes show whether they
  // were left alone or read from the variable.
  MemFill(buffer, sizeof(buffer), 0xEE);
  ASSERT_TRUE(GetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(buffer), buffer));
  // Offsets 0 to 5 belong to questions; 6 and 7 keep what the buffer held.
  const UINT8 expected[8] = {1, 1, 42, 0, 1, 0, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<UINT8>(buffer, buffer + 8), std::vector<UINT8>(expected, expected + 8));
  // The routing protocol got the template header, "&" and the elements.
  EXPECT_EQ(probe_.LastResponse.substr(0, 56), u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&");
  EXPECT_EQ(probe_.LastResponse.substr(56, 7), u"OFFSET=");
}

TEST_F(BrowserData, SetMakesTheBufferThePendingValue) {
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  const UINT8 data[8] = {0, 0, 9, 0, 0, 1, 0x12, 0x34};
  ASSERT_TRUE(SetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(data), data));
  EXPECT_EQ(probe_.LastRequest,
            u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&OFFSET=0&WIDTH=0000000000000008");
  std::vector<UINT8> pending = Pending();
  ASSERT_GE(pending.size(), 6u);
  EXPECT_EQ(std::vector<UINT8>(pending.begin(), pending.begin() + 6), std::vector<UINT8>(data, data + 6));
  UINT64 value = 0;
  ASSERT_TRUE(Browser().QuestionValue(hii_test::kTimeout, value));
  EXPECT_EQ(value, 9u);
  // Shown, but no change of a question: Esc asks nothing, F10 saves nothing.
  EXPECT_FALSE(Browser().HasPendingChanges());
  driver_.routes.clear();
  ASSERT_EQ(EFI_SUCCESS, Browser().Submit());
  EXPECT_TRUE(driver_.routes.empty());
}

TEST_F(BrowserData, WidthIsSixteenHexDigits) {
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  UINT8 data[15] = {};
  // The result is not checked: only the request text matters here, and the probe records it before
  // forwarding. Its last 23 characters are the 7 of "&WIDTH=" and 16 digits, and the size 15 shows
  // that the hex digits are upper case.
  SetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(data), data);
  EXPECT_EQ(probe_.LastRequest.substr(probe_.LastRequest.size() - 23), u"&WIDTH=000000000000000F");
}

TEST_F(BrowserData, FalseWithoutAFormThatUsesTheVarstore) {
  UINT8 buffer[8] = {};
  EXPECT_FALSE(GetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(buffer), buffer));
  EXPECT_FALSE(SetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(buffer), buffer));
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  EXPECT_FALSE(GetBrowserVarstore(&hii_test::kVarGuid, u"Other", sizeof(buffer), buffer));
  EXPECT_FALSE(SetBrowserVarstore(&hii_test::kVarGuid, u"Other", sizeof(buffer), buffer));
  EXPECT_FALSE(Browser().HasPendingChanges());
}

TEST_F(BrowserData, ExchangeReadsAndWritesElementTexts) {
  EXPECT_EQ(ExchangeBrowserData(&hii_test::kVarGuid, u"TestConfig", nullptr), nullptr);
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  CHAR16 *elements = ExchangeBrowserData(&hii_test::kVarGuid, u"TestConfig", nullptr);
  ASSERT_NE(elements, nullptr);
  std::u16string text = elements;
  // When reading, the text is allocated from pool and the caller frees it.
  PoolFree(elements);
  EXPECT_EQ(text.substr(0, 7), u"OFFSET=");
  CHAR16 change[] = u"OFFSET=2&WIDTH=2&VALUE=0011";
  // When writing, the caller's own pointer comes back as the sign of success. Here it is a local
  // array, so it must not be freed. The value's digits are hexadecimal with the highest first, so
  // 0011 sets the timeout to 0x11, or 17.
  EXPECT_EQ(ExchangeBrowserData(&hii_test::kVarGuid, u"TestConfig", change), change);
  UINT64 value = 0;
  ASSERT_TRUE(Browser().QuestionValue(hii_test::kTimeout, value));
  EXPECT_EQ(value, 0x11u);
}

TEST_F(BrowserData, NoBrowserNoData) {
  // A platform without the form browser protocol.
  gServices.FormBrowser2 = nullptr;
  EFI_HANDLE handle = host::HiiPlatform::Of(Boot())->Handle();
  ASSERT_EQ(BootServices()->UninstallProtocolInterface(handle, &EFI_FORM_BROWSER2_PROTOCOL_GUID,
                                                       host::HiiPlatform::Of(Boot())->BrowserProtocol()),
            EFI_SUCCESS);
  UINT8 buffer[8] = {};
  EXPECT_FALSE(GetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(buffer), buffer));
  EXPECT_EQ(ExchangeBrowserData(&hii_test::kVarGuid, u"TestConfig", nullptr), nullptr);
}

TEST_F(BrowserData, Sweeps) {
  // Opened before the sweeps, so the allocations made to fail are those of the helper calls and
  // not those of opening the form.
  ASSERT_EQ(Browser().Open(driver_.HiiHandle()), EFI_SUCCESS);
  SweepAllocations([&](uint64_t failing) {
    UINT8 buffer[8] = {};
    BOOLEAN ok = GetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(buffer), buffer);
    // A failing value of 0 marks the run in which no allocation fails, the only one that may
    // succeed.
    EXPECT_EQ(ok, failing ? FALSE : TRUE);
  });
  UINT8 round = 0;
  SweepAllocations([&](uint64_t failing) {
    std::vector<UINT8> before = Pending();
    // The round number goes into the low byte of the timeout, so each attempt asks for a new value
    // and a success cannot be mistaken for what an earlier round left behind.
    UINT8 data[8] = {1, 1, ++round, 0, 1, 0, 0, 0};
    BOOLEAN ok = SetBrowserVarstore(&hii_test::kVarGuid, u"TestConfig", sizeof(data), data);
    EXPECT_EQ(ok, failing ? FALSE : TRUE);
    std::vector<UINT8> after = Pending();
    if (ok) {
      EXPECT_EQ(after[2], round);
    } else {
      EXPECT_EQ(after, before) << "a refused change leaves the browser as it was";
    }
  });
}

}  // namespace
