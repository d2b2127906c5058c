// The POP3 client against the real Dovecot of the test servers.
#include "comm/Pop3Client.h"
#include "support/ServerFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::TMailServers;

// Both timeouts are 10 seconds against the real server. A trace, when given, gets every displayed
// line.
std::unique_ptr<TPop3Client> NewClient(std::vector<std::string>* trace = nullptr) {
  TTransportOptions o;
  o.connectTimeoutMs = 10000;
  o.replyTimeoutMs = 10000;
  auto c = std::make_unique<TPop3Client>(MakeSocketTransport(o));
  if (trace) c->SetOnDisplay([trace](std::string_view l) { trace->emplace_back(l); });
  return c;
}

// Only the CA file is set; the pin is left empty.
TConnectionSecurity Sec(TSecurity s, const std::string& ca) { return {s, TTlsOptions{ca, {}}}; }

struct TLoginCase {
  const char* name;
  TSecurity security;
  // implicitPort chooses the POP3S port instead of the plain one, on which Connect upgrades with
  // STLS unless security is None.
  bool implicitPort;
  bool apop;
};

class Pop3Login : public ::testing::TestWithParam<TLoginCase> {};

// Each way in: plain USER/PASS, APOP, STLS, implicit TLS; then the mailbox
// is walked and a message read back byte for byte, dot-unstuffed.
TEST_P(Pop3Login, LogsInAndReadsTheMailbox) {
  VELMOR_USE_MAIL_SERVERS(servers);
  const TLoginCase& c = GetParam();
  servers.ClearMailbox();
  servers.AddMessages({"Subject: one\r\n\r\n.dot\r\nbody\r\n", "Subject: two\r\n\r\nsecond\r\n"});
  std::vector<std::string> trace;
  auto pop = NewClient(&trace);
  std::string port = std::to_string(c.implicitPort ? servers.pop3sPort : servers.pop3Port);
  TCommResult r = pop->Connect(TMailServers::TlsHost(), port, Sec(c.security, servers.caFile));
  ASSERT_TRUE(r.Ok()) << r.command << ": " << r.text;
  // Every case but None must end up on TLS, whether by STLS or implicitly.
  EXPECT_EQ(pop->IsTls(), c.security != TSecurity::None);
  if (c.apop) {
    ASSERT_FALSE(pop->ApopTimestamp().empty());
    // APop needs the greeting's timestamp, which the assertion above requires the server to have
    // sent.
    r = pop->APop(servers.user, servers.password);
  } else {
    r = pop->User(servers.user);
    ASSERT_TRUE(r.Ok()) << r.text;
    r = pop->Pass(servers.password);
  }
  ASSERT_TRUE(r.Ok()) << r.command << ": " << r.text;
  int count = 0;
  int64_t size = 0;
  ASSERT_TRUE(pop->Stat(count, size).Ok());
  EXPECT_EQ(count, 2);
  std::vector<TPop3UidItem> uids;
  ASSERT_TRUE(pop->UidlAll(uids).Ok());
  ASSERT_EQ(uids.size(), 2u);
  EXPECT_NE(uids[0].uid, uids[1].uid);
  EXPECT_EQ(uids[0].uid.size(), 16u) << uids[0].uid;  // "%08Xu%08Xv": the id begins with digits
  std::string one;
  int64_t size1 = 0;
  ASSERT_TRUE(pop->List(1, size1).Ok());
  // Each line comes without its line end, so CR LF is appended to rebuild the stored text. The
  // ".dot" line must come back unchanged after unstuffing.
  r = pop->Retr(1, [&](std::string_view l, bool) { one.append(l).append("\r\n"); });
  ASSERT_TRUE(r.Ok()) << r.text;
  EXPECT_EQ(one, "Subject: one\r\n\r\n.dot\r\nbody\r\n");
  EXPECT_EQ(pop->Quit().code, kCommOk);
  // The trace never shows the password.
  for (const auto& l : trace) EXPECT_EQ(l.find(servers.password), std::string::npos) << l;
}

// The fourth case checks that Required on the plain port upgrades with STLS and still allows APOP
// afterwards.
INSTANTIATE_TEST_SUITE_P(Ways, Pop3Login,
                         ::testing::Values(TLoginCase{"UserPassPlain", TSecurity::None, false, false},
                                           TLoginCase{"ApopPlain", TSecurity::None, false, true},
                                           TLoginCase{"Stls", TSecurity::StartTls, false, false},
                                           TLoginCase{"RequiredUsesStls", TSecurity::Required, false, true},
                                           TLoginCase{"Implicit", TSecurity::Implicit, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pop3Server, WrongPasswordNamesTheCommandAndTheServerText) {
  VELMOR_USE_MAIL_SERVERS(servers);
  for (bool apop : {false, true}) {
    auto pop = NewClient();
    ASSERT_TRUE(pop->Connect(TMailServers::TlsHost(), std::to_string(servers.pop3Port),
                             Sec(TSecurity::StartTls, servers.caFile)).Ok());
    // The comma operator discards User's result, so r is always the reply to PASS.
    TCommResult r = apop ? pop->APop(servers.user, "wrong")
                         : (pop->User(servers.user), pop->Pass("wrong"));
    EXPECT_EQ(r.code, kCommServerError);
    EXPECT_EQ(r.command, apop ? "APOP" : "PASS");
    // The text is the server's own reply, beginning with "-ERR".
    EXPECT_EQ(r.text.rfind("-ERR", 0), 0u) << r.text;
    EXPECT_EQ(Pop3ErrorKind(r), kErrLoginRefused);
    pop->Quit();
  }
}

// Certificates: the name must match, the CA must be trusted, a pin replaces both.
TEST(Pop3Server, CertificateChecksRefuseWrongNameAndUntrustedCa) {
  VELMOR_USE_MAIL_SERVERS(servers);
  struct Case {
    const char* what;
    std::string host;
    std::string ca;
    int code;
  } cases[] = {
      {"name mismatch (connected by address)", TMailServers::Host(), servers.caFile, kCommTlsHostMismatch},
      {"untrusted (system store)", TMailServers::TlsHost(), "", kCommTlsUntrusted},
      {"trusted", TMailServers::TlsHost(), servers.caFile, kCommOk},
  };
  for (const auto& c : cases) {
    for (bool implicit : {false, true}) {
      auto pop = NewClient();
      // Required on the plain port takes the STLS path, and Implicit on the POP3S port the other
      // path, so each check runs both ways.
      TSecurity s = implicit ? TSecurity::Implicit : TSecurity::Required;
      TCommResult r = pop->Connect(c.host, std::to_string(implicit ? servers.pop3sPort : servers.pop3Port),
                                   Sec(s, c.ca));
      EXPECT_EQ(r.code, c.code) << c.what << (implicit ? " implicit: " : " STLS: ") << r.text;
      if (c.code != kCommOk) {
        EXPECT_FALSE(pop->Connected());
        // A certificate failure leaves the client disconnected and is reported as a
        // secure-connection error.
        EXPECT_EQ(Pop3ErrorKind(r), kErrPop3Secure);
      }
      pop->Quit();
    }
  }
}

TEST(Pop3Server, PinnedFingerprintAcceptsOnlyThatCertificate) {
  VELMOR_USE_MAIL_SERVERS(servers);
  // The server certificate's SHA-256, taken with openssl.
  auto fp = test::RunProgram({"/usr/bin/openssl", "x509", "-in", servers.dir + "/tls/server.pem", "-noout",
                              "-fingerprint", "-sha256"});
  ASSERT_EQ(fp.status, 0);
  // openssl prints a label, then '=', then the colon-separated fingerprint. Everything after the
  // '=' is taken, and the line end is trimmed below.
  std::string pin = fp.out.substr(fp.out.find('=') + 1);
  while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
  TConnectionSecurity sec{TSecurity::Implicit, TTlsOptions{"", pin}};
  auto pop = NewClient();
  // Pinned: neither the system store nor the address as host name matters.
  TCommResult r = pop->Connect(TMailServers::Host(), std::to_string(servers.pop3sPort), sec);
  EXPECT_TRUE(r.Ok()) << r.text;
  pop->Quit();
  // 64 hex digits of the right length but the wrong value: the pin check alone must refuse it.
  sec.tls.pinSha256 = std::string(64, 'a');
  r = pop->Connect(TMailServers::Host(), std::to_string(servers.pop3sPort), sec);
  EXPECT_EQ(r.code, kCommTlsPinMismatch) << r.text;
}

TEST(Pop3Server, DeleCommittedOnlyByQuit) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  servers.AddMessages({"Subject: a\r\n\r\na\r\n", "Subject: b\r\n\r\nb\r\n"});
  TConnectionSecurity sec = Sec(TSecurity::None, "");
  auto login = [&](TPop3Client& pop) {
    ASSERT_TRUE(pop.Connect(TMailServers::Host(), std::to_string(servers.pop3Port), sec).Ok());
    ASSERT_TRUE(pop.User(servers.user).Ok());
    ASSERT_TRUE(pop.Pass(servers.password).Ok());
  };
  auto pop = NewClient();
  login(*pop);
  ASSERT_TRUE(pop->Dele(1).Ok());
  // Abort drops the connection without QUIT, so the server never commits the DELE and still holds
  // two messages.
  pop->Abort();  // no QUIT: the server keeps the message
  pop = NewClient();
  login(*pop);
  int count = 0;
  int64_t size = 0;
  ASSERT_TRUE(pop->Stat(count, size).Ok());
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(pop->Dele(1).Ok());
  // QUIT commits the DELE, so the next session sees one message.
  EXPECT_TRUE(pop->Quit().Ok());
  pop = NewClient();
  login(*pop);
  ASSERT_TRUE(pop->Stat(count, size).Ok());
  EXPECT_EQ(count, 1);
  pop->Quit();
}

// Dovecot offers PIPELINING: several RETRs on the wire come back in order;
// a command after an unread RETR first reads past its answer; a pipelined
// DELE with one number out of range marks the others and reports the refusal.
TEST(Pop3Server, PipelinedRetrAndDele) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  servers.AddMessages({"Subject: a\r\n\r\na\r\n", "Subject: b\r\n\r\n.b\r\n", "Subject: c\r\n\r\nc\r\n"});
  auto pop = NewClient();
  ASSERT_TRUE(pop->Connect(TMailServers::Host(), std::to_string(servers.pop3Port), Sec(TSecurity::None, "")).Ok());
  ASSERT_TRUE(pop->User(servers.user).Ok());
  ASSERT_TRUE(pop->Pass(servers.password).Ok());
  std::vector<std::string> caps;
  // Capa fills the capability list and records whether pipelining is allowed, which SendRetr
  // relies on.
  ASSERT_TRUE(pop->Capa(caps).Ok());
  ASSERT_TRUE(pop->Pipelining()) << "Dovecot lists PIPELINING";
  // SendRetr only writes. The three answers stay queued on the connection, and the count of unread
  // answers shows it.
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(pop->SendRetr(n).Ok());
  EXPECT_EQ(pop->OutstandingRetrs(), 3u);
  std::string text;
  ASSERT_TRUE(pop->ReadRetr([&](std::string_view l, bool) { text.append(l).append("\r\n"); }).Ok());
  ASSERT_TRUE(pop->ReadRetr([&](std::string_view l, bool) { text.append(l).append("\r\n"); }).Ok());
  EXPECT_EQ(text, "Subject: a\r\n\r\na\r\nSubject: b\r\n\r\n.b\r\n");
  int count = 0;
  int64_t size = 0;
  // One RETR answer is still unread, so Stat first reads through it to reach its own reply. The
  // outstanding count then drops to zero.
  ASSERT_TRUE(pop->Stat(count, size).Ok());  // reads past the answer to RETR 3
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pop->OutstandingRetrs(), 0u);
  std::vector<int> marked;
  // Only three messages exist, so 9 is refused. DELE 1 and DELE 3 still succeed, and the result
  // reports the refusal while marked lists what was deleted.
  TCommResult r = pop->DeleEach({1, 9, 3}, marked);
  EXPECT_EQ(r.code, kCommServerError);
  EXPECT_EQ(r.command, "DELE");
  EXPECT_EQ(marked, (std::vector<int>{1, 3}));
  EXPECT_TRUE(pop->Quit().Ok());
  pop = NewClient();
  ASSERT_TRUE(pop->Connect(TMailServers::Host(), std::to_string(servers.pop3Port), Sec(TSecurity::None, "")).Ok());
  ASSERT_TRUE(pop->User(servers.user).Ok());
  ASSERT_TRUE(pop->Pass(servers.password).Ok());
  ASSERT_TRUE(pop->Stat(count, size).Ok());
  // QUIT committed the deletions of messages 1 and 3, leaving one message.
  EXPECT_EQ(count, 1);
  pop->Quit();
}

}  // namespace
}  // namespace velmor
