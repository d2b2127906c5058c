// The SMTP client against the real Postfix of the test servers (SASL through
// Dovecot), and a full trip: sent through Postfix, delivered into the Maildir
// Dovecot serves, read back over POP3.
#include "comm/Pop3Client.h"
#include "support/ServerFixture.h"
#include "comm/SmtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor {
namespace {

using test::TMailServers;

// Builds a client on a real socket with a 10 s connect timeout and a 20 s reply timeout. The
// lambda keeps the raw `trace` pointer, so the vector must outlive the client.
std::unique_ptr<TSmtpClient> NewSmtp(std::vector<std::string>* trace = nullptr) {
  TTransportOptions o;
  o.connectTimeoutMs = 10000;
  o.replyTimeoutMs = 20000;
  auto c = std::make_unique<TSmtpClient>(MakeSocketTransport(o));
  if (trace) c->SetOnDisplay([trace](std::string_view l) { trace->emplace_back(l); });
  return c;
}

// Pairs a security mode with TLS options whose first field is the CA file; an empty string means
// no CA file is given.
TConnectionSecurity Sec(TSecurity s, const std::string& ca) { return {s, TTlsOptions{ca, {}}}; }

// One row of the parameterized auth test: which port to use, which security mode, and which method
// `Authenticate` must report.
struct TAuthCase {
  const char* name;
  TSecurity security;
  bool tlsAuthPort;   // AUTH offered only after STARTTLS
  // When set, this flag selects `smtpsPort` and `tlsAuthPort` is ignored.
  bool implicitPort;
  TSmtpAuthMethod expected;
};

class SmtpAuth : public ::testing::TestWithParam<TAuthCase> {};

TEST_P(SmtpAuth, AuthenticatesAndRelays) {
  VELMOR_USE_MAIL_SERVERS(servers);
  const TAuthCase& c = GetParam();
  std::vector<std::string> trace;
  auto smtp = NewSmtp(&trace);
  // Port choice: the implicit-TLS port first, then the port that offers AUTH only after STARTTLS,
  // otherwise the plain SMTP port.
  int port = c.implicitPort ? servers.smtpsPort : c.tlsAuthPort ? servers.smtpTlsAuthPort : servers.smtpPort;
  TCommResult r = smtp->Connect(TMailServers::TlsHost(), std::to_string(port), Sec(c.security, servers.caFile));
  ASSERT_TRUE(r.Ok()) << r.command << ": " << r.text;
  ASSERT_TRUE((r = smtp->Hello({"client.test"})).Ok()) << r.command << ": " << r.text;
  // Every mode except None must leave TLS active after `Hello`, whether through STARTTLS or from
  // the start.
  EXPECT_EQ(smtp->IsTls(), c.security != TSecurity::None);
  TSmtpAuthMethod used;
  // `Authenticate` still returns Ok when no AUTH is offered, as the row expecting None requires;
  // `used` then reports None.
  ASSERT_TRUE((r = smtp->Authenticate(servers.user, servers.password, &used)).Ok()) << r.text;
  EXPECT_EQ(used, c.expected);
  // Relaying to a foreign domain needs the authentication.
  ASSERT_TRUE(smtp->MailFrom("me@example.com").Ok());
  std::vector<TSmtpRecipientResult> res;
  r = smtp->RcptTo({"someone@example.org"}, res);
  // Relaying to example.org must succeed exactly when a method was used, so the unauthenticated
  // row expects a refusal.
  EXPECT_EQ(r.Ok(), c.expected != TSmtpAuthMethod::None) << r.text;
  EXPECT_TRUE(smtp->Quit().Ok());
  // The password never appears in the trace in plain form.
  for (const auto& l : trace) EXPECT_EQ(l.find(servers.password), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SmtpAuth,
    ::testing::Values(TAuthCase{"CramMd5Plain", TSecurity::None, false, false, TSmtpAuthMethod::CramMd5},
                      TAuthCase{"StartTls", TSecurity::StartTls, false, false, TSmtpAuthMethod::CramMd5},
                      TAuthCase{"AuthOnlyAfterTlsWithoutTls", TSecurity::None, true, false, TSmtpAuthMethod::None},
                      TAuthCase{"AuthOnlyAfterTlsWithStartTls", TSecurity::Required, true, false,
                                TSmtpAuthMethod::CramMd5},
                      TAuthCase{"Implicit", TSecurity::Implicit, false, true, TSmtpAuthMethod::CramMd5}),
    [](const auto& info) { return std::string(info.param.name); });

// Postfix offers all three methods and the client prefers CRAM-MD5 (above);
// LOGIN and PLAIN are forced here to check their exchanges with a real server.
TEST(SmtpServer, LoginAndPlainExchangesAreAccepted) {
  VELMOR_USE_MAIL_SERVERS(servers);
  for (const char* method : {"LOGIN", "PLAIN"}) {
    auto smtp = NewSmtp();
    ASSERT_TRUE(smtp->Connect(TMailServers::TlsHost(), std::to_string(servers.smtpsPort),
                              Sec(TSecurity::Implicit, servers.caFile)).Ok());
    ASSERT_TRUE(smtp->Hello({"client.test"}).Ok());
    // Both LOGIN and PLAIN must be offered before one is forced; the implicit-TLS port is used
    // because PLAIN is refused without TLS.
    ASSERT_TRUE(smtp->Capabilities().authLogin && smtp->Capabilities().authPlain);
    TCommResult r = smtp->AuthenticateWith(std::string(method) == "LOGIN" ? TSmtpAuthMethod::Login
                                                                          : TSmtpAuthMethod::Plain,
                                           servers.user, servers.password);
    EXPECT_TRUE(r.Ok()) << method << ": " << r.text;
    smtp->Quit();
  }
}

TEST(SmtpServer, WrongPasswordIs535) {
  VELMOR_USE_MAIL_SERVERS(servers);
  auto smtp = NewSmtp();
  ASSERT_TRUE(smtp->Connect(TMailServers::TlsHost(), std::to_string(servers.smtpPort),
                            Sec(TSecurity::StartTls, servers.caFile)).Ok());
  ASSERT_TRUE(smtp->Hello({"client.test"}).Ok());
  TCommResult r = smtp->Authenticate(servers.user, "wrong");
  EXPECT_EQ(r.code, 535);
  // The login text does not contain the server name, so any host name gives the same text.
  EXPECT_EQ(SmtpErrorMessage(r, "x"), "Username or password incorrect");
  smtp->Quit();
}

TEST(SmtpServer, Ehlo501RetriedWithTheUserName) {
  VELMOR_USE_MAIL_SERVERS(servers);
  std::vector<std::string> trace;
  auto smtp = NewSmtp(&trace);
  ASSERT_TRUE(smtp->Connect(TMailServers::Host(), std::to_string(servers.smtpHeloPort),
                            Sec(TSecurity::None, "")).Ok());
  TCommResult r = smtp->Hello({"me@example.com", "client"});
  ASSERT_TRUE(r.Ok()) << r.text;
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[1], "> EHLO me@example.com");
  EXPECT_EQ(trace[2].substr(0, 5), "< 501");
  EXPECT_EQ(trace[3], "> EHLO client");
  smtp->Quit();
}

// Connecting by `Host()` gives a certificate name mismatch during STARTTLS in `Hello`, and the
// client disconnects. The same client then reconnects by `TlsHost()` with no CA file and gets an
// untrusted chain.
TEST(SmtpServer, CertificateChecksOnStartTls) {
  VELMOR_USE_MAIL_SERVERS(servers);
  auto smtp = NewSmtp();
  ASSERT_TRUE(smtp->Connect(TMailServers::Host(), std::to_string(servers.smtpPort),
                            Sec(TSecurity::Required, servers.caFile)).Ok());
  TCommResult r = smtp->Hello({"client.test"});
  EXPECT_EQ(r.code, kCommTlsHostMismatch) << r.text;
  EXPECT_FALSE(smtp->Connected());
  ASSERT_TRUE(smtp->Connect(TMailServers::TlsHost(), std::to_string(servers.smtpPort),
                            Sec(TSecurity::Required, "")).Ok());
  r = smtp->Hello({"client.test"});
  EXPECT_EQ(r.code, kCommTlsUntrusted) << r.text;
  EXPECT_EQ(SmtpErrorKind(r), kErrSmtpSecure);
}

// A full trip: a refused recipient does not stop the mail to the others; it
// is delivered into the Maildir and read back from Dovecot as sent.
TEST(SmtpServer, SendThroughPostfixAndReadBackFromDovecot) {
  VELMOR_USE_MAIL_SERVERS(servers);
  // The mailbox is cleared so that the first message on the server is the one sent here.
  servers.ClearMailbox();
  auto smtp = NewSmtp();
  ASSERT_TRUE(smtp->Connect(TMailServers::TlsHost(), std::to_string(servers.smtpPort),
                            Sec(TSecurity::Required, servers.caFile)).Ok());
  ASSERT_TRUE(smtp->Hello({"client.test"}).Ok());
  ASSERT_TRUE(smtp->Authenticate(servers.user, servers.password).Ok());
  ASSERT_TRUE(smtp->MailFrom("me@example.com").Ok());
  std::vector<TSmtpRecipientResult> res;
  // "refused@localhost" gets a 550 while "testuser@localhost" is accepted, and the call is still
  // Ok.
  ASSERT_TRUE(smtp->RcptTo({"refused@localhost", "testuser@localhost"}, res).Ok());
  ASSERT_EQ(res.size(), 2u);
  EXPECT_EQ(res[0].result.code, 550) << res[0].result.text;
  EXPECT_TRUE(res[1].result.Ok());
  std::vector<std::string> header = {"From: me@example.com", "To: testuser@localhost", "Subject: round trip",
                                     "Message-ID: <trip.1@example.com>"};
  // Body lines starting with dots are dot-stuffed on the wire, so an exact read-back proves the
  // stuffing was undone.
  std::vector<std::string> body = {"first", ".", ".leading dot", "..two", "last"};
  TCommResult r = smtp->Data(header, body);
  ASSERT_TRUE(r.Ok()) << r.text;
  EXPECT_TRUE(smtp->Quit().Ok());

  // Waits until delivery has put exactly one message into the Maildir.
  ASSERT_EQ(servers.WaitForMessages(1).size(), 1u) << "Postfix did not deliver";
  TPop3Client pop(MakeSocketTransport());
  ASSERT_TRUE(pop.Connect(TMailServers::TlsHost(), std::to_string(servers.pop3sPort),
                          Sec(TSecurity::Implicit, servers.caFile)).Ok());
  ASSERT_TRUE(pop.APop(servers.user, servers.password).Ok());
  std::vector<std::string> lines;
  ASSERT_TRUE(pop.Retr(1, [&](std::string_view l, bool) { lines.emplace_back(l); }).Ok());
  pop.Quit();
  // Delivery puts its own trace lines in front; from our first header on the
  // message is as sent.
  auto from = std::find(lines.begin(), lines.end(), header[0]);
  ASSERT_NE(from, lines.end());
  std::vector<std::string> got(from, lines.end());
  std::vector<std::string> want = header;
  // The blank line between the header and the body.
  want.push_back("");
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace velmor
