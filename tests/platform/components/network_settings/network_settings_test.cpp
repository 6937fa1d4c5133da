// The network update entries of the Main formset served by the platform:
// what is typed is checked and stored, or refused with the reason; "Test
// Network Connection" tells what interfaces the machine has.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"
#include "uefi/protocol/simple_network.h"

namespace {

using Bytes = std::vector<UINT8>;

// The DNS list is stored under this GUID, while the other entries use SetupVariableGuid.
// EntryCase::DnsGuid chooses between the two.
constexpr EFI_GUID kDnsGuid = {0x6718cecf, 0xd788, 0x11e3, {0xa2, 0x00, 0x78, 0xe7, 0xd1, 0xaf, 0x36, 0xd1}};

// Cuts each unit to one char, which is enough for the ASCII texts printed in failure messages.
std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// A 512-byte store holding Text as UCS-2 and zeros after it.
Bytes TextStore(const std::u16string &text) {
  Bytes b(512, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    b[2 * i] = UINT8(text[i]);
    b[2 * i + 1] = UINT8(text[i] >> 8);
  }
  return b;
}

// The tests queue an answer for the next dialog, run a handler, and then look at the dialogs
// recorded and the variable stored. popups_ serves both the queue and the record, so Start() has
// to come before either is used.
class NetworkSettingsTest : public SetupTest {
 protected:
  void Start() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &p));
    popups_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(p));
  }
  // Selects the entry of Question (CHANGING), typing Text into its dialog.
  EFI_STATUS Enter(EFI_QUESTION_ID question, const std::u16string &text) {
    // The answer only points at the characters of text, which stay alive until the handler below
    // has returned.
    platform::DialogAnswer typed{EFI_SUCCESS, 0, text.c_str()};
    EXPECT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &typed));
    HandlerArgs args{};
    args.QuestionId = question;
    args.Action = EFI_BROWSER_ACTION_CHANGING;
    // The connection test has a handler of its own. The other questions share one, which tells
    // them apart by QuestionId.
    return question == question_id::kTestNetwork ? platform::TestNetworkConnectionHandler(&args)
                                                 : platform::NetworkTextEntryHandler(&args);
  }
  // n is unsigned, so the case of no dialog is handled before 1 is taken from it.
  const platform::ShownDialog *Last() {
    UINTN n = platform::ShownDialogCount(popups_);
    return n == 0 ? nullptr : platform::ShownDialogAt(popups_, n - 1);
  }
  // Joins the lines with a line feed after each, and gives an empty text when no dialog was shown.
  // A phrase that is broken across two lines is therefore not found by a search in the result.
  std::u16string LastText() {
    std::u16string text;
    if (const platform::ShownDialog *d = Last()) {
      for (UINTN i = 0; i < d->LineCount; ++i) text += std::u16string(d->Lines[i].Text) + u"\n";
    }
    return text;
  }
  platform::SetupDialogInstance *popups_ = nullptr;
};

// One entry typed: the store's bytes afterwards, or the words of the refusal
// with the store unchanged.
struct EntryCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters,
  // digits or underscores.
  const char *Name;
  EFI_QUESTION_ID Question;
  const char16_t *Store;
  bool DnsGuid;
  std::u16string Typed;
  Bytes Stored;         // empty: refused
  std::u16string Says;  // the refusal's first line contains this
};

// Joins the dialog helpers of the fixture with the parameter, so each EntryCase runs on its own
// freshly started machine.
class TypedEntry : public NetworkSettingsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(TypedEntry, IsStoredOrRefusedWithTheReason) {
  const EntryCase &c = GetParam();
  Start();
  const EFI_GUID &guid = c.DnsGuid ? kDnsGuid : SetupVariableGuid;
  // An address and mask are set before, for the gateway's check.
  ASSERT_EQ(EFI_SUCCESS,
            SetVariable(u"VoNetworkTransferOptStaticIp", SetupVariableGuid, kNvBsRt, TextStore(u"192.168.1.20")));
  ASSERT_EQ(EFI_SUCCESS,
            SetVariable(u"VoNetworkTransferOptStaticMask", SetupVariableGuid, kNvBsRt, TextStore(u"255.255.255.0")));
  UINT32 attributes = 0;
  // value() needs the variable to exist, so every store in the cases has to be there once the
  // machine has started, even before anything was typed into it.
  Bytes before = GetVariable(c.Store, guid, &attributes).value();
  ASSERT_EQ(EFI_SUCCESS, Enter(c.Question, c.Typed));
  UINT32 after = 0;
  Bytes now = GetVariable(c.Store, guid, &after).value();
  // Holds for both outcomes: neither storing nor refusing may change the variable's attributes.
  EXPECT_EQ(attributes, after);
  // Empty means no bytes at all. A cleared entry is something else: its expected store is
  // TextStore(u""), 512 zero bytes, and so counts as accepted.
  if (c.Stored.empty()) {
    EXPECT_EQ(before, now);
    ASSERT_NE(nullptr, Last());
    // A refusal shows a pop-up after the text input, so the last dialog has the pop-up type. After
    // an accepted entry the input itself is still the last one.
    EXPECT_EQ(platform::kShownPopup, Last()->Type);
    EXPECT_NE(std::u16string::npos, LastText().find(c.Says)) << Narrow(LastText());
    EXPECT_NE(std::u16string::npos, LastText().find(u"Nothing was changed.")) << Narrow(LastText());
  } else {
    EXPECT_EQ(c.Stored, now);
    EXPECT_EQ(platform::kShownTextInput, Last()->Type);  // no pop-up after it
  }
}

constexpr const char16_t *kUrl = u"VoNetBiosUpdateServerBaseUserDefinedUrl";
constexpr const char16_t *kProxy = u"VoNetworkTransferOptProxyServer";
constexpr const char16_t *kDns = u"VoNetworkTransferOptDns";
// The test presets this variable and the mask, so the cases that type an address or mask replace
// an existing value rather than fill an empty store.
constexpr const char16_t *kIp = u"VoNetworkTransferOptStaticIp";
constexpr const char16_t *kMask = u"VoNetworkTransferOptStaticMask";
constexpr const char16_t *kGateway = u"VoNetworkTransferOptStaticGateway";
constexpr const char16_t *kVersion = u"BiosMajorMinorVersion";

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedEntry,
    ::testing::Values(
        EntryCase{"Url", question_id::kEditCustomUrl, kUrl, false, u"https://updates.example.com/bios",
                  TextStore(u"https://updates.example.com/bios"), u""},
        EntryCase{"UrlWithPort", question_id::kEditCustomUrl, kUrl, false, u"http://127.0.0.1:8080/x",
                  TextStore(u"http://127.0.0.1:8080/x"), u""},
        EntryCase{"UrlEmptyClears", question_id::kEditCustomUrl, kUrl, false, u"", TextStore(u""), u""},
        // clang-format off
        EntryCase{"UrlOtherScheme", question_id::kEditCustomUrl, kUrl, false, u"ftp://example.com",
                  {}, u"http:// or https://"},
        EntryCase{"UrlWithBlank", question_id::kEditCustomUrl, kUrl, false, u"http://example.com/a b",
                  {}, u"no blanks"},
        EntryCase{"UrlWithoutServer", question_id::kEditCustomUrl, kUrl, false, u"https:///bios",
                  {}, u"valid server name"},
        // clang-format on
        EntryCase{"Proxy", question_id::kEditProxy, kProxy, false, u"proxy.example.com:8080",
                  TextStore(u"proxy.example.com:8080"), u""},
        EntryCase{
            "ProxyWithoutPort", question_id::kEditProxy, kProxy, false, u"proxy.example.com", {}, u"<server>:<port>"},
        EntryCase{"ProxyPortTooLarge", question_id::kEditProxy, kProxy, false, u"proxy:65536", {}, u"1 to 65535"},
        EntryCase{"ProxyBadName", question_id::kEditProxy, kProxy, false, u"-proxy:80", {}, u"<server>:<port>"},
        EntryCase{"DnsList", question_id::kDnsAddresses, kDns, true, u" 192.168.1.1 , 8.8.8.8",
                  TextStore(u"192.168.1.1,8.8.8.8"), u""},
        // clang-format off
        EntryCase{"DnsFive", question_id::kDnsAddresses, kDns, true, u"1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5",
                  {}, u"At most four"},
        // clang-format on
        EntryCase{"DnsShort", question_id::kDnsAddresses, kDns, true, u"1.2.3", {}, u"separated by commas"},
        EntryCase{"Address", question_id::kIpv4Address, kIp, false, u"10.0.0.7", TextStore(u"10.0.0.7"), u""},
        EntryCase{"AddressPart256", question_id::kIpv4Address, kIp, false, u"256.1.1.1", {}, u"0 to 255"},
        EntryCase{"AddressLeadingZero", question_id::kIpv4Address, kIp, false, u"01.2.3.4", {}, u"0 to 255"},
        EntryCase{
            "AddressLoopback", question_id::kIpv4Address, kIp, false, u"127.0.0.1", {}, u"cannot be given to a host"},
        EntryCase{"Mask", question_id::kIpv4Mask, kMask, false, u"255.255.0.0", TextStore(u"255.255.0.0"), u""},
        EntryCase{"MaskWithAGap", question_id::kIpv4Mask, kMask, false, u"255.0.255.0", {}, u"leading one bits"},
        // clang-format off
        EntryCase{"Gateway", question_id::kIpv4Gateway, kGateway, false, u"192.168.1.1",
                  TextStore(u"192.168.1.1"), u""},
        EntryCase{"GatewayOutsideTheSubnet", question_id::kIpv4Gateway, kGateway, false, u"192.168.2.1",
                  {}, u"in the subnet"},
        EntryCase{"GatewayIsTheAddress", question_id::kIpv4Gateway, kGateway, false, u"192.168.1.20",
                  {}, u"the IPv4 address itself"},
        // clang-format on
        EntryCase{"Version", question_id::kMinimumBiosVersion, kVersion, false, u"1.15", Bytes{1, 0, 15, 0}, u""},
        EntryCase{"VersionLarge", question_id::kMinimumBiosVersion, kVersion, false, u"300.7", Bytes{0x2C, 0x01, 7, 0},
                  u""},
        EntryCase{
            "VersionWithoutMinor", question_id::kMinimumBiosVersion, kVersion, false, u"1", {}, u"<major>.<minor>"},
        EntryCase{"VersionEmpty", question_id::kMinimumBiosVersion, kVersion, false, u"", {}, u"<major>.<minor>"}),
    [](const ::testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.Name); });

TEST_F(NetworkSettingsTest, TheEntryShowsTheCurrentSettingAndEscChangesNothing) {
  Start();
  // Written after the start, so the dialog can show it only if the handler reads the variable when
  // the entry is selected.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kProxy, SetupVariableGuid, kNvBsRt, TextStore(u"old.example.com:3128")));
  // An answer that reports EFI_ABORTED and carries no text, as when the user leaves the dialog.
  // The handler still returns EFI_SUCCESS, because leaving is not an error.
  platform::DialogAnswer esc{EFI_ABORTED, 0, nullptr};
  ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &esc));
  HandlerArgs args{};
  args.QuestionId = question_id::kEditProxy;
  args.Action = EFI_BROWSER_ACTION_CHANGING;
  ASSERT_EQ(EFI_SUCCESS, platform::NetworkTextEntryHandler(&args));
  ASSERT_NE(nullptr, Last());
  EXPECT_EQ(u"Edit Proxy Server", std::u16string(Last()->Title));
  EXPECT_EQ(u"Current Setting: old.example.com:3128", std::u16string(Last()->Lines[0].Text));
  // 255 characters and the terminator take 512 bytes, the full size of the store.
  EXPECT_EQ(255, Last()->MaxChars);
  EXPECT_EQ(TextStore(u"old.example.com:3128"), GetVariable(kProxy, SetupVariableGuid));

  // Another browser action than the selection does nothing.
  args.Action = EFI_BROWSER_ACTION_CHANGED;
  // Counted just before the call, since the dialog from the first half of the test is already on
  // record.
  UINTN shown = platform::ShownDialogCount(popups_);
  EXPECT_EQ(EFI_SUCCESS, platform::NetworkTextEntryHandler(&args));
  EXPECT_EQ(shown, platform::ShownDialogCount(popups_));
}

// Enter() calls the handler directly. This test takes the user's way through the forms instead, so
// it also shows that selecting the entry in the browser leads to the handler and on to the
// variable.
TEST_F(NetworkSettingsTest, IPv4AddressTypedThroughTheBrowser) {
  Start();
  host::FormBrowser &b = Browser();
  ASSERT_EQ(EFI_SUCCESS, b.Open(FormsetHandle(kMainFormsetGuid), &kMainFormsetGuid));
  ASSERT_TRUE(b.SelectPrompt(u"Update System BIOS"));
  ASSERT_EQ(EFI_SUCCESS, b.Activate());
  ASSERT_TRUE(b.SelectPrompt(u"Network Configuration Settings"));
  ASSERT_EQ(EFI_SUCCESS, b.Activate());
  ASSERT_EQ(EFI_SUCCESS, b.SetQuestionValue(question_id::kIpv4ConfigMethod, 1));  // IPv4 Configuration: Manual
  platform::DialogAnswer typed{EFI_SUCCESS, 0, u"172.16.5.9"};
  // Queued ahead of the selection, because the dialog opens and takes its answer while Activate()
  // is still running.
  ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &typed));
  ASSERT_TRUE(b.SelectPrompt(u"IPv4 Address"));
  ASSERT_EQ(EFI_SUCCESS, b.Activate());
  EXPECT_EQ(TextStore(u"172.16.5.9"), GetVariable(kIp, SetupVariableGuid));
}

// What "Test Network Connection" says for the interfaces a machine has.
struct InterfaceCase {
  const char *Name;
  // The number of handles to create. It is also the number of interfaces expected in the message,
  // unless OneCard is set.
  int Interfaces;  // each of this kind
  BOOLEAN MediaPresentSupported;
  BOOLEAN MediaPresent;
  std::u16string Says;
  // Has a default so that the rows with separate cards can leave it out.
  BOOLEAN OneCard = FALSE;  // the handles show one card (one permanent address)
};

class ConnectionTest : public NetworkSettingsTest, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(ConnectionTest, SaysWhatTheMachineHas) {
  Start();
  // Both vectors get their full size here and never grow. The protocols keep pointers to these
  // elements, and a vector that grew would move them.
  std::vector<EFI_SIMPLE_NETWORK_MODE> modes(GetParam().Interfaces);
  std::vector<EFI_SIMPLE_NETWORK_PROTOCOL> nics(GetParam().Interfaces);
  for (int i = 0; i < GetParam().Interfaces; ++i) {
    modes[i] = {};
    // By the UEFI definition MediaPresent means something only when MediaPresentSupported is TRUE,
    // which is why the two are set separately.
    modes[i].MediaPresentSupported = GetParam().MediaPresentSupported;
    modes[i].MediaPresent = GetParam().MediaPresent;
    modes[i].HwAddressSize = 6;
    // Only the last byte varies. It is 0x56 on every handle when they stand for one card, and
    // otherwise the index, so that two cards end in 00 and 01.
    const UINT8 address[6] = {0x52, 0x54, 0x00, 0x12, 0x34, static_cast<UINT8>(GetParam().OneCard ? 0x56 : i)};
    std::copy(std::begin(address), std::end(address), modes[i].PermanentAddress.Addr);
    nics[i] = {};
    nics[i].Mode = &modes[i];
    // Null again for each interface, so each gets a handle of its own. A handle can carry a
    // protocol only once.
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID,
                                                                    EFI_NATIVE_INTERFACE, &nics[i]));
  }
  // The interfaces were installed after Start(), so the handler has to search for them when it is
  // called. The empty text only satisfies the helper, as nothing is typed in this test.
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kTestNetwork, u""));
  ASSERT_NE(nullptr, Last());
  EXPECT_EQ(u"Test Network Connection", std::u16string(Last()->Title));
  EXPECT_EQ(GetParam().Says, std::u16string(Last()->Lines[0].Text));
}

// OneCardOnThreeHandles puts the same permanent address on three handles and expects one
// interface, so cards are counted by address and not by handle. In CannotTell the two addresses
// differ and both are counted, but without media detection neither counts as having a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionTest,
    ::testing::Values(
        InterfaceCase{"None", 0, FALSE, FALSE, u"No network interface was found on this machine."},
        InterfaceCase{"NoLink", 1, TRUE, FALSE, u"The network interface has no link: check the network cable."},
        InterfaceCase{"Link", 1, TRUE, TRUE, u"1 network interface, 1 with a link."},
        InterfaceCase{"CannotTell", 2, FALSE, FALSE, u"2 network interfaces, 0 with a link, 2 that cannot tell."},
        // The card, and the IPv4 and IPv6 children of its network boot.
        InterfaceCase{"OneCardOnThreeHandles", 3, TRUE, TRUE, u"1 network interface, 1 with a link.", TRUE}),
    [](const ::testing::TestParamInfo<InterfaceCase> &info) { return std::string(info.param.Name); });

}  // namespace
