// "Test Network Connection" and the update checks through the host's network
// stand-in, against a server the test starts on 127.0.0.1: what the user is
// told for each thing the machine and the server do.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/network_settings/network_settings.h"
#include "platform/host/network/network_connect.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/support/setup_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// Lays the text out as a 512-byte variable store of little-endian two-byte characters: "ab"
// becomes 61 00 62 00 in hex and zeros follow to the end. The text must be plain ASCII and at most
// 255 characters long, which leaves a zero character behind it.
Bytes TextStore(const std::string &text) {
  Bytes b(512, 0);
  for (size_t i = 0; i < text.size(); ++i) b[2 * i] = UINT8(text[i]);
  return b;
}

// A listening socket on 127.0.0.1 at a port the system picks; Serve answers
// one connection with Reply (nothing: closes at once) and keeps what it read.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    // The socket listens before the constructor returns, so a client may connect at once: the
    // system queues the connection until the thread of Serve reaches accept.
    EXPECT_EQ(0, listen(fd_, 1));
    socklen_t length = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  // Joins before closing, because the thread still uses fd_ and a std::thread destroyed while
  // joinable ends the process. accept has no timeout, so a test that calls Serve must also make a
  // connection.
  ~LoopbackServer() {
    if (thread_.joinable()) thread_.join();
    Close();
  }
  // A port nobody listens on any more: connections are refused.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Serve(std::string reply) {
    thread_ = std::thread([this, reply] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[2048];
      // A request may arrive in pieces, so the blank line that ends its headers is looked for in
      // all that was read so far. A client that connects and sends nothing leaves the loop through
      // recv instead.
      while (received_.find("\r\n\r\n") == std::string::npos) {
        timeval t{1, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
        ssize_t n = recv(c, buffer, sizeof(buffer), 0);
        // 0 means the client closed, -1 an error or one second without data; the reply is sent in
        // both cases.
        if (n <= 0) break;
        received_.append(buffer, size_t(n));
      }
      // The client may be gone by now; without MSG_NOSIGNAL the send would raise SIGPIPE and could
      // end the test program. An empty reply sends no bytes, so the client sees just the close.
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    });
  }
  // Waits for the thread first, so that its last append is done before received_ is read; no lock
  // guards the string.
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string received_;
};

class ServerConnectionTest : public SetupTest {
 protected:
  // network_ is handed over here, so a fixture that wants other options has to change them before
  // the base SetUp runs, as WithoutLink does.
  void PrepareMachine(host::Machine &machine) override {
    SetupTest::PrepareMachine(machine);
    host::AddNetwork(machine, network_);
  }
  // Has to run before Choose, which reads the pop-up log through popups_. A failed ASSERT leaves
  // this helper only, not the test that called it.
  void Start() {
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupDialogProtocolGuid, nullptr, &p));
    popups_ = platform::SetupDialogFromProtocol(static_cast<SetupDialogProtocol *>(p));
  }
  // Overwrites a variable that must already exist; the tests call Start first. Its attributes are
  // read back and passed on, since SetVariable refuses to rewrite an existing variable with
  // different ones.
  void Set(const std::u16string &name, const Bytes &bytes) {
    UINT32 attributes = 0;
    ASSERT_TRUE(GetVariable(name, SetupVariableGuid, &attributes).has_value()) << std::string(name.begin(), name.end());
    ASSERT_EQ(EFI_SUCCESS, SetVariable(name, SetupVariableGuid, attributes, bytes));
  }
  void UseProxy(const std::string &proxy) {
    Set(u"VoNetworkTransferOptUseProxy", {1});
    Set(u"VoNetworkTransferOptProxyServer", TextStore(proxy));
  }
  void UseCustomUrl(const std::string &url) {
    Set(u"VoNetBiosUpdateServerBaseSourceType", {1});
    Set(u"VoNetBiosUpdateServerBaseUserDefinedUrl", TextStore(url));
  }
  // Selects Question and returns the lines of the pop-up it shows.
  std::vector<std::u16string> Choose(EFI_QUESTION_ID question) {
    HandlerArgs args{};
    args.QuestionId = question;
    args.Action = EFI_BROWSER_ACTION_CHANGING;
    // The log keeps the pop-ups of earlier calls in the same test, so the count taken now is the
    // index of the new one.
    UINTN before = platform::ShownDialogCount(popups_);
    EFI_STATUS status = question == question_id::kTestNetwork ? platform::TestNetworkConnectionHandler(&args)
                                                              : platform::UpdateCheckHandler(&args);
    EXPECT_EQ(EFI_SUCCESS, status);
    std::vector<std::u16string> lines;
    EXPECT_EQ(before + 1, platform::ShownDialogCount(popups_));
    if (const platform::ShownDialog *d = platform::ShownDialogAt(popups_, before)) {
      for (UINTN i = 0; i < d->LineCount; ++i) lines.push_back(d->Lines[i].Text);
    }
    return lines;
  }
  static std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
  host::NetworkOptions network_;
  platform::SetupDialogInstance *popups_ = nullptr;
};

TEST_F(ServerConnectionTest, TheConfiguredServerIsReachedOrRefused) {
  Start();
  EXPECT_EQ(
      (std::vector<std::u16string>{u"No server is configured: set a proxy server, or a custom URL as the BIOS Source.",
                                   u"No connection was tried."}),
      Choose(question_id::kTestNetwork));

  LoopbackServer proxy;
  proxy.Serve("");
  const std::string where = "127.0.0.1:" + std::to_string(proxy.Port());
  UseProxy(where);
  EXPECT_EQ(std::vector<std::u16string>{u"Proxy server " + Wide(where) + u": connected."},
            Choose(question_id::kTestNetwork));
  // Joins the serving thread, so that it no longer uses the socket that Close shuts next.
  proxy.Received();

  proxy.Close();
  EXPECT_EQ((std::vector<std::u16string>{u"Proxy server " + Wide(where) + u":",
                                         u"The server refused the connection or did not answer."}),
            Choose(question_id::kTestNetwork));

  UseProxy("updates.example.com:8080");  // the stand-in resolves no names: nothing leaves the machine
  EXPECT_EQ((std::vector<std::u16string>{u"Proxy server updates.example.com:8080:",
                                         u"The server's name could not be resolved."}),
            Choose(question_id::kTestNetwork));

  // With the proxy off, the custom URL decides the server; the unresolvable proxy name is still
  // stored but no longer used. The pop-up names host and port without the path /bios.
  Set(u"VoNetworkTransferOptUseProxy", {0});
  LoopbackServer site;
  site.Serve("");
  UseCustomUrl("http://127.0.0.1:" + std::to_string(site.Port()) + "/bios");
  EXPECT_EQ(
      std::vector<std::u16string>{u"Update server 127.0.0.1:" + Wide(std::to_string(site.Port())) + u": connected."},
      Choose(question_id::kTestNetwork));
}

class WithoutLink : public ServerConnectionTest {
 protected:
  void SetUp() override {
    network_.link = false;
    ServerConnectionTest::SetUp();
  }
};

TEST_F(WithoutLink, TheConnectionTestAndTheUpdateCheckSayThereIsNoLink) {
  Start();
  // No server is started here: the missing link has to be reported ahead of any failure to
  // connect.
  UseCustomUrl("http://127.0.0.1:9/bios");
  for (EFI_QUESTION_ID q : {question_id::kTestNetwork, question_id::kCheckNetwork}) {
    SCOPED_TRACE(q);
    std::vector<std::u16string> lines = Choose(q);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(u"The network interface has no link: check the network cable.", lines[1]);
  }
}

// The update check against a listing server: the built-in machine's BIOS is
// 1.12 (its SMBIOS type 0 release bytes).
struct ListingCase {
  const char *Name;
  std::string Reply;
  std::vector<std::u16string> Says;  // after the "Server ..." line
};

class UpdateCheck : public ServerConnectionTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(UpdateCheck, SaysWhatTheServerListsAndDownloadsNothing) {
  Start();
  LoopbackServer server;
  server.Serve(GetParam().Reply);
  UseCustomUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/bios/latest");
  std::vector<std::u16string> lines = Choose(question_id::kCheckNetwork);
  std::vector<std::u16string> expected = {u"Server 127.0.0.1:" + Wide(std::to_string(server.Port()))};
  expected.insert(expected.end(), GetParam().Says.begin(), GetParam().Says.end());
  EXPECT_EQ(expected, lines);
  // rfind with start position 0 can match only at the beginning, so 0 proves the prefix and
  // anything else gives npos. The path comes from the custom URL, and the Host header carries no
  // port.
  EXPECT_EQ(0u, server.Received().rfind("GET /bios/latest HTTP/1.0\r\nHost: 127.0.0.1\r\n", 0));
}

// The body counts only after a 200 status: 404 with 2.0 is no listing, just as a page of HTML is
// none. 0.99 is older than 1.12 although 99 exceeds 12, since the part before the dot goes first.
// The version may end in a line feed, in CR LF or with the connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheck,
    ::testing::Values(
        ListingCase{"Newer",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n1.20\n",
                    {u"The server lists version 1.20", u"Installed: 1.12",
                     u"A newer BIOS is available; nothing was downloaded."}},
        ListingCase{"Same",
                    "HTTP/1.1 200 OK\r\n\r\n1.12",
                    {u"The server lists version 1.12", u"Installed: 1.12", u"No newer BIOS is available."}},
        ListingCase{"Older",
                    "HTTP/1.0 200 OK\r\n\r\n0.99\r\n",
                    {u"The server lists version 0.99", u"Installed: 1.12", u"No newer BIOS is available."}},
        ListingCase{"NotFound", "HTTP/1.0 404 Not Found\r\n\r\n2.0\n", {u"The server lists no BIOS version."}},
        ListingCase{"NotAListing", "HTTP/1.0 200 OK\r\n\r\n<html>", {u"The server lists no BIOS version."}},
        ListingCase{"Silent", "", {u"The server accepted the connection but sent nothing.", u"Nothing was checked."}}),
    [](const ::testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.Name); });

TEST_F(ServerConnectionTest, UpdateChecksWithoutAServerSaySo) {
  Start();
  EXPECT_EQ((std::vector<std::u16string>{u"This platform has no support site address.",
                                         u"Set the BIOS Source to a custom URL to check a server of your own.",
                                         u"Nothing was checked."}),
            Choose(question_id::kCheckSupportSite));
  EXPECT_EQ((std::vector<std::u16string>{u"No custom URL is set: edit the custom URL first.", u"Nothing was checked."}),
            Choose(question_id::kCheckNetwork));
  LoopbackServer closed;
  const std::string port = std::to_string(closed.Port());
  closed.Close();
  UseCustomUrl("http://127.0.0.1:" + port + "/bios/latest");
  EXPECT_EQ(
      (std::vector<std::u16string>{u"Server 127.0.0.1:" + Wide(port),
                                   u"The server refused the connection or did not answer.", u"Nothing was checked."}),
      Choose(question_id::kCheckNetwork));
  UseProxy("");  // ticked, but none typed: the custom URL is there, the way to it is not
  // The proxy setting is examined before any connection: there is no Server line, and the refusing
  // custom URL from the step above is not reported.
  EXPECT_EQ(
      (std::vector<std::u16string>{u"Proxy Server is on, but no proxy server is set: edit the proxy server first.",
                                   u"Nothing was checked."}),
      Choose(question_id::kCheckNetwork));
}

}  // namespace
