// The SMTP client over bytes (memory transport) and against a scripted server.
#include "comm/MemoryTransport.h"
#include "comm/ScriptedServer.h"
#include "comm/SmtpClient.h"

#include "mime/Base64.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::TMemoryTransport;

// Connection security with no TLS and no TLS options; the in-memory tests that talk in the clear
// use it.
const TConnectionSecurity kPlain{TSecurity::None, {}};

// Each session has its own in-memory transport state. `segments` holds the scripted server bytes
// and `written` collects everything the client sent. `trace` gets each line the client displays,
// with "> " for sent lines and "< " for received ones, as the later asserts show.
struct TSession {
  TMemoryTransport::TState state;
  std::vector<std::string> trace;
  std::unique_ptr<TSmtpClient> smtp;
  explicit TSession(std::vector<std::string> segments) {
    state.segments = std::move(segments);
    // The STARTTLS test shows that `segments` is read one after another: bytes left unread in one
    // segment are dropped when TLS starts, and reading goes on in the next.
    smtp = std::make_unique<TSmtpClient>(std::make_unique<TMemoryTransport>(&state));
    // The lambda captures this, so the session must stay at its address while the client can still
    // display lines.
    smtp->SetOnDisplay([this](std::string_view l) { trace.emplace_back(l); });
  }
};

// The greeting comes as two 220 lines and is read as one reply, and all four 250 lines of the EHLO
// reply are collected. CRAM-MD5 is chosen over LOGIN and PLAIN even though it is offered in the
// "AUTH=" form, and "SIZE 1000" becomes `maxSize`.
TEST(SmtpClient, MultiLineGreetingAndCapabilitiesChooseCramMd5) {
  TSession s({"220-first\r\n220 ready\r\n"
              "250-host\r\n250-AUTH LOGIN PLAIN\r\n250-SIZE 1000\r\n250 AUTH=CRAM-MD5\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"me@example.com"}).Ok());
  EXPECT_EQ(s.smtp->ChooseAuth(), TSmtpAuthMethod::CramMd5);
  EXPECT_EQ(s.smtp->Capabilities().maxSize, 1000);
  // Only EHLO goes out, so `ChooseAuth` sends nothing and only looks at the capabilities.
  EXPECT_EQ(s.state.written, "EHLO me@example.com\r\n");
}

// The same PLAIN-only offer is tried twice. In the clear, `ChooseAuth` yields None. With
// `TSecurity::Required`, `Authenticate` uses PLAIN.
TEST(SmtpClient, PlainOnlyOverTls) {
  TSession s({"220 x\r\n250-h\r\n250 AUTH PLAIN\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"a"}).Ok());
  EXPECT_EQ(s.smtp->ChooseAuth(), TSmtpAuthMethod::None);
  TSession t({"220 x\r\n250-h\r\n250 AUTH PLAIN\r\n235 ok\r\n"});
  ASSERT_TRUE(t.smtp->Connect("h", "465", {TSecurity::Required, {}}).Ok());
  ASSERT_TRUE(t.smtp->Hello({"a"}).Ok());
  TSmtpAuthMethod used;
  ASSERT_TRUE(t.smtp->Authenticate("bob", "pw", &used).Ok());
  EXPECT_EQ(used, TSmtpAuthMethod::Plain);
  // The PLAIN argument is the Base64 of a NUL, the user, a NUL and the password. The explicit
  // length 7 keeps both NULs, which a C-string constructor would stop at.
  EXPECT_NE(t.state.written.find("AUTH PLAIN " + Base64Encode(std::string("\0bob\0pw", 7))), std::string::npos);
  EXPECT_EQ(t.trace.back(), "< 235 ok");
  // The line before the final reply is the AUTH command with its credentials shown as ****.
  EXPECT_EQ(t.trace[t.trace.size() - 2], "> AUTH PLAIN ****");
}

// 501 to EHLO tries the next sign-on, then repeats the last (three EHLOs).
TEST(SmtpClient, Ehlo501RetriesWithTheNextSignOn) {
  // The script is the greeting, two 501 refusals, then 250. With two names, the second 501 leaves
  // no further name, so "bob" is sent again.
  TSession s({"220 x\r\n501 bad name\r\n501 bad name\r\n250 ok\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"me@example.com", "bob"}).Ok());
  EXPECT_EQ(s.state.written, "EHLO me@example.com\r\nEHLO bob\r\nEHLO bob\r\n");
  // A 502 means EHLO is not known. The client falls back to HELO with the same name and marks the
  // session as not ESMTP.
  TSession old({"220 x\r\n502 what\r\n250 ok\r\n"});
  ASSERT_TRUE(old.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(old.smtp->Hello({"bob"}).Ok());
  EXPECT_EQ(old.state.written, "EHLO bob\r\nHELO bob\r\n");
  EXPECT_FALSE(old.smtp->Capabilities().esmtp);
}

TEST(SmtpClient, StartTlsDropsBufferedBytesAndOldCapabilitiesThenGreetsAgain) {
  // Before TLS the server offers LOGIN and injects a line after its 220; in
  // the secure stream it offers only CRAM-MD5.
  TSession s({"220 x\r\n250-h\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n220 go ahead\r\n250 injected\r\n",
              "250-h\r\n250 AUTH CRAM-MD5\r\n"});
  // `Required` together with an offered STARTTLS makes `Hello` send STARTTLS after the first EHLO.
  // The buffered "250 injected" line must be thrown away, or it would be taken as the reply to the
  // second EHLO.
  ASSERT_TRUE(s.smtp->Connect("h", "587", {TSecurity::Required, {}}).Ok());
  ASSERT_TRUE(s.smtp->Hello({"bob"}).Ok());
  EXPECT_EQ(s.state.startTlsCalls, 1);
  EXPECT_EQ(s.state.written, "EHLO bob\r\nSTARTTLS\r\nEHLO bob\r\n");
  // Capabilities are replaced, not merged: STARTTLS and LOGIN from before TLS are gone.
  EXPECT_FALSE(s.smtp->Capabilities().startTls);
  EXPECT_FALSE(s.smtp->Capabilities().authLogin);
  EXPECT_EQ(s.smtp->ChooseAuth(), TSmtpAuthMethod::CramMd5);

  // STARTTLS is demanded but not offered. `Hello` fails with `kCommTlsNotOffered` and disconnects
  // instead of going on in the clear, and the error maps to the secure-connection kind.
  TSession none({"220 x\r\n250-h\r\n250 AUTH LOGIN\r\n"});
  ASSERT_TRUE(none.smtp->Connect("h", "25", {TSecurity::StartTls, {}}).Ok());
  TCommResult r = none.smtp->Hello({"bob"});
  EXPECT_EQ(r.code, kCommTlsNotOffered);
  EXPECT_FALSE(none.smtp->Connected());
  EXPECT_EQ(SmtpErrorKind(r), kErrSmtpSecure);
}

TEST(SmtpClient, AuthLoginAndCramMd5AreMaskedInTheTrace) {
  // The LOGIN exchange: after two 334 prompts the client sends the Base64 user and password. The
  // server then refuses with 535, which comes back tagged with the AUTH command and maps to the
  // login text.
  TSession s({"220 x\r\n250-h\r\n250 AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n535 no\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"bob"}).Ok());
  TCommResult r = s.smtp->Authenticate("bob", "pw");
  EXPECT_EQ(r.code, 535);
  EXPECT_EQ(r.command, "AUTH");
  EXPECT_EQ(SmtpErrorMessage(r, "smtp.example"), "Username or password incorrect");
  // The encoded password is on the wire, yet no trace line holds either encoded credential.
  EXPECT_NE(s.state.written.find(Base64Encode("pw")), std::string::npos);
  for (const auto& l : s.trace) {
    EXPECT_EQ(l.find(Base64Encode("pw")), std::string::npos) << l;
    EXPECT_EQ(l.find(Base64Encode("bob")), std::string::npos) << l;
  }
  // 504 right after AUTH LOGIN ends there.
  TSession t({"220 x\r\n250-h\r\n250 AUTH LOGIN\r\n504 not now\r\n"});
  ASSERT_TRUE(t.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(t.smtp->Hello({"bob"}).Ok());
  // `Authenticate` returns the server's own 504 code.
  EXPECT_EQ(t.smtp->Authenticate("bob", "pw").code, 504);

  // The challenge is Base64-encoded, as a server sends it after 334.
  std::string challenge = Base64Encode("<1896.697170952@postoffice.reston.mci.net>");
  TSession c({"220 x\r\n250-h\r\n250 AUTH CRAM-MD5\r\n334 " + challenge + "\r\n235 ok\r\n"});
  ASSERT_TRUE(c.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(c.smtp->Hello({"bob"}).Ok());
  ASSERT_TRUE(c.smtp->Authenticate("tim", "tanstaaftanstaaf").Ok());
  // The expected answer comes from the public helper, which the next test checks against fixed
  // vectors. Here only its presence on the wire and its absence from the trace are checked.
  std::string answer = TSmtpClient::CramMd5Response("tim", "tanstaaftanstaaf", challenge);
  EXPECT_NE(c.state.written.find(answer), std::string::npos);
  for (const auto& l : c.trace) EXPECT_EQ(l.find(answer), std::string::npos) << l;
}

TEST(SmtpClient, CramMd5AndHmacMatchTheRfcs) {
  // RFC 2195's worked example.
  EXPECT_EQ(TSmtpClient::CramMd5Response("tim", "tanstaaftanstaaf",
                                         "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"),
            "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
  // RFC 2104 / 2202: a key of 80 bytes is first reduced to its MD5.
  EXPECT_EQ(TSmtpClient::HmacMd5Hex(std::string(80, '\xaa'),
                                    "Test Using Larger Than Block-Size Key - Hash Key First"),
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
  // A 4-byte key is shorter than the MD5 block, so the key is used without being hashed first.
  EXPECT_EQ(TSmtpClient::HmacMd5Hex("Jefe", "what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738");
}

TEST(SmtpClient, EveryRecipientIsAskedAndReportedOnItsOwn) {
  // The script holds the greeting, EHLO and MAIL replies, then 550/250/553 for the first three
  // recipients. After that come the second MAIL reply and then 550 and 551.
  TSession s({"220 x\r\n250 h\r\n250 ok\r\n550 no such user\r\n250 ok\r\n553 bad\r\n"
              "250 ok\r\n550 a\r\n551 b\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"bob"}).Ok());
  ASSERT_TRUE(s.smtp->MailFrom("me@example.com").Ok());
  std::vector<TSmtpRecipientResult> res;
  // Every RCPT is sent even after a refusal. `res` gets one entry per address, in order, with the
  // full reply text. The call succeeds here because one address was accepted. "<c@x>" is not
  // wrapped again, as the expected wire text shows.
  ASSERT_TRUE(s.smtp->RcptTo({"a@x", "b@x", "<c@x>"}, res).Ok());
  ASSERT_EQ(res.size(), 3u);
  EXPECT_EQ(res[0].result.code, 550);
  EXPECT_EQ(res[0].result.text, "550 no such user");
  EXPECT_TRUE(res[1].result.Ok());
  EXPECT_EQ(res[2].result.code, 553);
  // All refused: the first refusal is the result.
  ASSERT_TRUE(s.smtp->MailFrom("<me@example.com>").Ok());
  TCommResult r = s.smtp->RcptTo({"d@x", "e@x"}, res);
  EXPECT_EQ(r.code, 550);
  // A 550 to RCPT is classed as a relay refusal.
  EXPECT_EQ(SmtpErrorKind(r), kErrSmtpRelay);
  EXPECT_EQ(s.state.written,
            "EHLO bob\r\nMAIL FROM:<me@example.com>\r\nRCPT TO:<a@x>\r\nRCPT TO:<b@x>\r\nRCPT TO:<c@x>\r\n"
            "MAIL FROM:<me@example.com>\r\nRCPT TO:<d@x>\r\nRCPT TO:<e@x>\r\n");
  // An empty list is refused with `kCommNoRecipient`; the script has no replies left, so no server
  // answer is needed.
  EXPECT_EQ(s.smtp->RcptTo({}, res).code, kCommNoRecipient);
}

TEST(SmtpClient, DataDotStuffsEveryLineAndEndsWithOneDot) {
  // Any line starting with a dot gets a second dot, whether header or body. An empty body line
  // stays empty, and ".\r\n" ends the data. Progress counts the unstuffed bytes: the data on the
  // wire is six bytes longer, three extra dots plus the final ".\r\n".
  TSession s({"220 x\r\n250 h\r\n354 go\r\n250 queued\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"bob"}).Ok());
  size_t progressed = 0;
  ASSERT_TRUE(s.smtp->Data({"Subject: x", ".Odd: header"}, {".", "..", "text", ""},
                           [&](size_t n) { progressed += n; }).Ok());
  std::string data = "Subject: x\r\n..Odd: header\r\n\r\n..\r\n...\r\ntext\r\n\r\n.\r\n";
  EXPECT_EQ(s.state.written, "EHLO bob\r\nDATA\r\n" + data);
  EXPECT_EQ(progressed, std::string("Subject: x\r\n.Odd: header\r\n\r\n.\r\n..\r\ntext\r\n\r\n").size());
}

// CR, LF or NUL in any argument or data line: refused before anything is sent.
TEST(SmtpClient, LineBreaksAndNulNeverReachTheWire) {
  // Only the greeting and the EHLO reply are scripted. The final `written` check proves that every
  // bad value was refused before anything was written.
  TSession s({"220 x\r\n250 h\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"bob"}).Ok());
  std::vector<TSmtpRecipientResult> res;
  // The bad values are an embedded CRLF carrying a second command, a bare LF, a NUL (the length of
  // 5 keeps it) and a bare CR.
  const std::string bad[] = {"a@x\r\nRCPT TO:<evil@x>", "a@x\n", std::string("a@x\0y", 5), "a\rb"};
  for (const auto& b : bad) {
    EXPECT_EQ(s.smtp->MailFrom(b).code, kCommBadArgument);
    EXPECT_EQ(s.smtp->RcptTo({"ok@x", b}, res).code, kCommBadArgument);
    EXPECT_EQ(s.smtp->Data({"Subject: " + b}, {}).code, kCommBadArgument);
    // One bad body line refuses the whole DATA, even after a valid line.
    EXPECT_EQ(s.smtp->Data({}, {"body", b}).code, kCommBadArgument);
  }
  // `Hello` checks its names too.
  EXPECT_EQ(s.smtp->Hello({"bob\r\nRSET"}).code, kCommBadArgument);
  EXPECT_EQ(s.state.written, "EHLO bob\r\n");
}

TEST(SmtpSocket, StalledReplyAndDroppedConnection) {
  using namespace test;
  // A real socket on loopback: the server stops answering after MAIL FROM. With the 300 ms reply
  // timeout the client returns `kCommTimedOut`, which maps to the not-responding text, and the
  // server's `Join` must return an empty string.
  TScriptedServer srv({Send("220 x"), ExpectPrefix("EHLO"), Send("250 h"), Expect("MAIL FROM:<a@x>"), Stall()});
  TTransportOptions o;
  o.replyTimeoutMs = 300;
  TSmtpClient smtp(MakeSocketTransport(o));
  ASSERT_TRUE(smtp.Connect("127.0.0.1", srv.Port(), kPlain).Ok());
  ASSERT_TRUE(smtp.Hello({"bob"}).Ok());
  TCommResult r = smtp.MailFrom("a@x");
  EXPECT_EQ(r.code, kCommTimedOut);
  EXPECT_EQ(SmtpErrorMessage(r, "smtp.example"), "Server smtp.example is not responding");
  EXPECT_EQ(srv.Join(), "");

  // The server closes after 354. Writing 20000 lines must then fail; either closed or reset is
  // accepted, and the failure is still tagged with the DATA command.
  TScriptedServer drop({Send("220 x"), ExpectPrefix("EHLO"), Send("250 h"), Expect("DATA"), Send("354 go"),
                        Close()});
  TSmtpClient smtp2(MakeSocketTransport(o));
  ASSERT_TRUE(smtp2.Connect("127.0.0.1", drop.Port(), kPlain).Ok());
  ASSERT_TRUE(smtp2.Hello({"bob"}).Ok());
  r = smtp2.Data({"Subject: x"}, std::vector<std::string>(20000, "a line of text"));
  EXPECT_TRUE(r.code == kCommClosed || r.code == kCommReset) << r.code << " " << r.text;
  EXPECT_EQ(r.command, "DATA");
  drop.Join();
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {
// PLAIN forced through `AuthenticateWith` on an unencrypted session is refused with
// `kCommBadState`, and nothing but the EHLO is written.
TEST(SmtpClient, PlainIsNeverSentWithoutTls) {
  TSession s({"220 x\r\n250-h\r\n250 AUTH PLAIN\r\n"});
  ASSERT_TRUE(s.smtp->Connect("h", "25", kPlain).Ok());
  ASSERT_TRUE(s.smtp->Hello({"a"}).Ok());
  EXPECT_EQ(s.smtp->AuthenticateWith(TSmtpAuthMethod::Plain, "bob", "pw").code, kCommBadState);
  EXPECT_EQ(s.state.written, "EHLO a\r\n");
}
}  // namespace
}  // namespace velmor
