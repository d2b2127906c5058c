// The POP3 client over bytes (memory transport) and over a socket to a
// scripted server, for what Dovecot does not do on demand.
#include "comm/MemoryTransport.h"
#include "comm/Pop3Client.h"
#include "comm/ScriptedServer.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::TMemoryTransport;

// Security None: Connect neither sends STLS nor starts TLS.
const TConnectionSecurity kPlain{TSecurity::None, {}};

struct TSession {
  // The transport holds a pointer to state. state is declared before pop, so it is destroyed after
  // the client that owns the transport.
  TMemoryTransport::TState state;
  std::vector<std::string> trace;
  std::unique_ptr<TPop3Client> pop;
  explicit TSession(std::vector<std::string> segments) {
    state.segments = std::move(segments);
    pop = std::make_unique<TPop3Client>(std::make_unique<TMemoryTransport>(&state));
    // The display callback gets both sides of the dialogue: server lines and the client's own
    // commands, with the commands prefixed "> ".
    pop->SetOnDisplay([this](std::string_view l) { trace.emplace_back(l); });
  }
  // Connected and logged in with USER/PASS.
  void Login() {
    // Login consumes three status lines from the segment: the greeting, the reply to USER and the
    // reply to PASS.
    ASSERT_TRUE(pop->Connect("h", "110", kPlain).Ok());
    ASSERT_TRUE(pop->User("bob").Ok());
    ASSERT_TRUE(pop->Pass("secret").Ok());
  }
};

TEST(Pop3Client, ParsesStatusLinesAndLists) {
  // All replies sit in one segment and are read in order. Each command below must consume exactly
  // its own reply, or every later one would read the wrong line.
  TSession s({"+OK hi <1.2@x>\r\n+OK\r\n+OK\r\n"
              "+OK 3 1207\r\n"
              "+OK 2 abc<def> trailing\r\n"
              "+OK\r\n1 120\r\n2 200\r\n.\r\n"
              "+OK\r\n1 0042x\r\n2 0042x\r\n3 7\r\n.\r\n"
              "+OK\r\n"});
  s.Login();
  int count = 0;
  int64_t size = 0;
  ASSERT_TRUE(s.pop->Stat(count, size).Ok());
  EXPECT_EQ(count, 3);
  EXPECT_EQ(size, 1207);
  std::string uid;
  ASSERT_TRUE(s.pop->Uidl(2, uid).Ok());
  // The UID is the third word of the reply. Characters such as angle brackets stay part of it, and
  // words after it are dropped.
  EXPECT_EQ(uid, "abc<def>");
  std::vector<TPop3ListItem> list;
  ASSERT_TRUE(s.pop->ListAll(list).Ok());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].size, 200);
  // Duplicate UIDs are passed on as the server gave them: the retrieval decides.
  std::vector<TPop3UidItem> uids;
  ASSERT_TRUE(s.pop->UidlAll(uids).Ok());
  ASSERT_EQ(uids.size(), 3u);
  EXPECT_EQ(uids[0].uid, "0042x");  // an id may begin with digits
  EXPECT_EQ(uids[0].uid, uids[1].uid);
  EXPECT_EQ(uids[2].uid, "7");
  EXPECT_TRUE(s.pop->Quit().Ok());
  // The written bytes show each command once, in call order, ending in CRLF.
  EXPECT_EQ(s.state.written,
            "USER bob\r\nPASS secret\r\nSTAT\r\nUIDL 2\r\nLIST\r\nUIDL\r\nQUIT\r\n");
}

TEST(Pop3Client, RetrUnstuffsDotsAndStopsAtTheTerminator) {
  TSession s({"+OK\r\n+OK\r\n+OK\r\n"
              "+OK message\r\n..\r\n...\r\n.abc\r\nplain\r\n\r\n.\r\n"
              "+OK\r\n"});
  s.Login();
  std::vector<std::string> lines;
  ASSERT_TRUE(s.pop->Retr(1, [&](std::string_view l, bool) { lines.emplace_back(l); }).Ok());
  // The wire lines "..", "..." and ".abc" come out as ".", ".." and ".abc": only a doubled leading
  // dot loses a dot. The empty line before the terminator is kept as an empty line.
  EXPECT_EQ(lines, (std::vector<std::string>{".", "..", ".abc", "plain", ""}));
  EXPECT_TRUE(s.pop->Noop().Ok());  // the next status line was not eaten
}

TEST(Pop3Client, OverlongLinesComeInPiecesAndADotPieceDoesNotEndTheMessage) {
  std::string longLine = std::string(10000, 'x') + ".";
  // The 10001-byte line is far over the default 4096-byte line cap of the memory transport.
  TSession s({"+OK\r\n+OK\r\n+OK\r\n+OK\r\n" + longLine + "\r\n.\r\n"});
  s.Login();
  std::vector<std::pair<std::string, bool>> got;
  ASSERT_TRUE(s.pop->Retr(1, [&](std::string_view l, bool p) { got.emplace_back(l, p); }).Ok());
  // Pieces of the transport's cap (4096 here); the last piece, holding only
  // the ".", continues a line and is no terminator.
  std::string joined;
  for (auto& [l, p] : got) joined += l;
  EXPECT_EQ(joined, longLine);
  // The partial flag marks a piece that the next piece continues. It is set on the first piece and
  // clear on the last, which ends the line.
  EXPECT_TRUE(got.front().second);
  EXPECT_FALSE(got.back().second);
}

TEST(Pop3Client, RetrOverTheSizeCapFailsAndDropsTheConnection) {
  TSession s({"+OK\r\n+OK\r\n+OK\r\n+OK\r\n" + std::string(500, 'a') + "\r\nmore\r\n.\r\n"});
  s.Login();
  // The third argument caps the message size. The 500-byte first line already exceeds 100, and no
  // line callback is given.
  TCommResult r = s.pop->Retr(1, {}, 100);
  EXPECT_EQ(r.code, kCommTooLarge);
  EXPECT_EQ(r.command, "RETR");
  // Hitting the cap also closes the connection, so the client reports itself disconnected.
  EXPECT_FALSE(s.pop->Connected());
}

// "-ERR" to any command names that command and keeps the server's text; only
// USER, PASS and APOP count as a refused login.
TEST(Pop3Client, ErrRepliesNameTheCommand) {
  struct Case {
    const char* command;
    std::function<TCommResult(TPop3Client&)> call;
    int kind;
  } cases[] = {
      {"PASS", [](TPop3Client& p) { return p.Pass("secret"); }, kErrLoginRefused},
      {"STAT", [](TPop3Client& p) { int c; int64_t s; return p.Stat(c, s); }, kErrPop3Command},
      {"DELE", [](TPop3Client& p) { return p.Dele(3); }, kErrPop3Command},
      {"QUIT", [](TPop3Client& p) { return p.Quit(); }, kErrPop3Command},
  };
  for (const auto& c : cases) {
    bool pass = std::string(c.command) == "PASS";
    // The PASS case has its -ERR as the third line, the reply to PASS itself. Every other case
    // needs a successful PASS first, so its -ERR is the fourth line.
    TSession s({pass ? "+OK\r\n+OK\r\n-ERR [AUTH] nope\r\n" : "+OK\r\n+OK\r\n+OK\r\n-ERR [SYS/TEMP] nope\r\n"});
    ASSERT_TRUE(s.pop->Connect("h", "110", kPlain).Ok());
    ASSERT_TRUE(s.pop->User("bob").Ok());
    if (!pass) ASSERT_TRUE(s.pop->Pass("secret").Ok());
    TCommResult r = c.call(*s.pop);
    // The server's text, bracketed response code and all, is kept in r.text, so the error message
    // can quote it.
    EXPECT_EQ(r.code, kCommServerError) << c.command;
    EXPECT_EQ(r.command, c.command);
    EXPECT_NE(r.text.find("nope"), std::string::npos);
    EXPECT_EQ(Pop3ErrorKind(r), c.kind) << c.command;
    // A command error message names the server and the command and quotes the server's text after
    // a colon.
    if (c.kind == kErrPop3Command)
      EXPECT_EQ(Pop3ErrorMessage(r, "pop.example"),
                std::string("Server pop.example refused ") + c.command + ": " + r.text);
  }
}

TEST(Pop3Client, TraceMasksPasswordAndApopDigest) {
  TSession s({"+OK ready <17.42@host>\r\n+OK\r\n"});
  ASSERT_TRUE(s.pop->Connect("h", "110", kPlain).Ok());
  ASSERT_TRUE(s.pop->APop("bob", "secret").Ok());
  // The digest is the one the client must have put on the wire after "APOP bob". The loop then
  // checks that it and the password appear on no trace line.
  std::string digest = TPop3Client::ApopDigest("<17.42@host>", "secret");
  EXPECT_NE(s.state.written.find(digest), std::string::npos);
  for (const auto& l : s.trace) {
    EXPECT_EQ(l.find(digest), std::string::npos) << l;
    EXPECT_EQ(l.find("secret"), std::string::npos) << l;
  }
  // trace[0] is the greeting, so trace[1] is the client's APOP line with the digest masked.
  EXPECT_EQ(s.trace[1], "> APOP bob ****");
  // PASS likewise.
  TSession p({"+OK\r\n+OK\r\n+OK\r\n"});
  p.Login();
  // The trace entries are greeting, USER, its reply, then PASS at index 3.
  EXPECT_EQ(p.trace[3], "> PASS ****");
}

TEST(Pop3Client, ApopDigestMatchesRfc1939) {
  EXPECT_EQ(TPop3Client::ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
            "c4c9334bac560ecc979e58001b3e22fb");
  // A greeting without an angle-bracketed stamp gives an empty timestamp.
  EXPECT_EQ(TPop3Client::GreetingTimestamp("+OK POP3 server ready"), "");
  TSession s({"+OK no stamp\r\n"});
  ASSERT_TRUE(s.pop->Connect("h", "110", kPlain).Ok());
  // Without a timestamp, APop fails before writing, so no APOP line ever goes out with a digest of
  // nothing.
  EXPECT_EQ(s.pop->APop("bob", "x").code, kCommNoApopTimestamp);
  EXPECT_TRUE(s.state.written.empty());
}

TEST(Pop3Client, CommandsOutOfStateOrWithLineBreaksNeverReachTheWire) {
  TSession s({"+OK\r\n"});
  ASSERT_TRUE(s.pop->Connect("h", "110", kPlain).Ok());
  // Before login, DELE is refused in the client, and PASS without a prior USER likewise.
  EXPECT_EQ(s.pop->Dele(1).code, kCommBadState);
  EXPECT_EQ(s.pop->Pass("x").code, kCommBadState);
  // A CR LF in an argument would put a second command on the wire, so the client refuses the
  // argument.
  EXPECT_EQ(s.pop->User("bob\r\nDELE 1").code, kCommBadArgument);
  EXPECT_TRUE(s.state.written.empty());
}

TEST(Pop3Client, StlsIsSentAndItsRefusalNeverFallsBackToPlainText) {
  // The bytes after the "+OK Begin TLS" line stand in for plain text received before the
  // handshake. StartTls drops them and moves on to the second segment.
  TSession ok({"+OK <a@b>\r\n+OK Begin TLS\r\nplain bytes after the reply\r\n", "+OK\r\n"});
  ASSERT_TRUE(ok.pop->Connect("h", "", {TSecurity::Required, {}}).Ok());
  // With an empty port and Required, the client picks 110 and upgrades with STLS.
  EXPECT_EQ(ok.state.port, "110");
  EXPECT_EQ(ok.state.startTlsCalls, 1);
  EXPECT_TRUE(ok.pop->User("bob").Ok());  // read from the secure stream, not the injected line
  EXPECT_EQ(ok.state.written, "STLS\r\nUSER bob\r\n");

  TSession refused({"+OK\r\n-ERR not here\r\n"});
  // STLS refused under StartTls ends with the connection closed. The client never goes on in plain
  // text.
  TCommResult r = refused.pop->Connect("h", "110", {TSecurity::StartTls, {}});
  EXPECT_EQ(r.code, kCommTlsNotOffered);
  EXPECT_FALSE(refused.pop->Connected());
  EXPECT_EQ(refused.state.written, "STLS\r\n");

  TSession implicit({"+OK\r\n"});
  // Required on 995 starts TLS at connect, so nothing is written before the greeting.
  ASSERT_TRUE(implicit.pop->Connect("h", "995", {TSecurity::Required, {}}).Ok());
  EXPECT_TRUE(implicit.state.implicitTls);
  EXPECT_TRUE(implicit.state.written.empty());
}

// --- over a socket, against a scripted server ---------------------------

std::unique_ptr<TPop3Client> SocketClient(int replyTimeoutMs = 5000) {
  TTransportOptions o;
  o.replyTimeoutMs = replyTimeoutMs;
  o.connectTimeoutMs = 5000;
  return std::make_unique<TPop3Client>(MakeSocketTransport(o));
}

std::vector<test::TScriptStep> LoginScript() {
  using namespace test;
  // Each Expect step matches the client's next line and each Send step writes a reply, so the
  // client must log in exactly as the script orders.
  return {Send("+OK ready"), Expect("USER bob"), Send("+OK"), Expect("PASS pw"), Send("+OK")};
}

void SocketLogin(TPop3Client& pop, const test::TScriptedServer& srv) {
  ASSERT_TRUE(pop.Connect("127.0.0.1", srv.Port(), kPlain).Ok());
  ASSERT_TRUE(pop.User("bob").Ok());
  ASSERT_TRUE(pop.Pass("pw").Ok());
}

TEST(Pop3Socket, ConnectionDroppedDuringRetrGives10004) {
  auto script = LoginScript();
  script.push_back(test::Expect("RETR 1"));
  // The server sends the RETR reply, a header and a blank line, then part of a body line with no
  // terminating line, and closes.
  script.push_back(test::Send("+OK\r\nSubject: x\r\n\r\nhalf a"));
  script.push_back(test::Close());
  test::TScriptedServer srv(script);
  auto pop = SocketClient();
  SocketLogin(*pop, srv);
  std::vector<std::string> lines;
  TCommResult r = pop->Retr(1, [&](std::string_view l, bool) { lines.emplace_back(l); });
  EXPECT_EQ(r.code, kCommClosed);
  EXPECT_EQ(r.command, "RETR");
  // A connection lost mid-RETR leaves the client Disconnected. The kind is unknown, not lost: the
  // same mapping that CodesToKinds shows for this code.
  EXPECT_EQ(pop->ProtocolState(), TPop3ProtocolState::Disconnected);
  EXPECT_EQ(Pop3ErrorKind(r), kErrUnknown);
  EXPECT_EQ(srv.Join(), "");
}

TEST(Pop3Socket, StalledReplyTimesOutWith10060) {
  auto script = LoginScript();
  script.push_back(test::Expect("STAT"));
  // The server reads STAT and never answers, so only the 300 ms reply timeout ends the read.
  script.push_back(test::Stall());
  test::TScriptedServer srv(script);
  auto pop = SocketClient(300);
  SocketLogin(*pop, srv);
  int c;
  int64_t s;
  TCommResult r = pop->Stat(c, s);
  EXPECT_EQ(r.code, kCommTimedOut);
  EXPECT_EQ(r.command, "STAT");
  EXPECT_EQ(Pop3ErrorMessage(r, "pop.example"), "Server pop.example is not responding");
  EXPECT_EQ(srv.Join(), "");
}

TEST(Pop3Socket, ErrToQuitIsAFailure) {
  auto script = LoginScript();
  script.push_back(test::Expect("DELE 1"));
  script.push_back(test::Send("+OK"));
  script.push_back(test::Expect("QUIT"));
  script.push_back(test::Send("-ERR Some deleted messages were not removed"));
  test::TScriptedServer srv(script);
  auto pop = SocketClient();
  SocketLogin(*pop, srv);
  ASSERT_TRUE(pop->Dele(1).Ok());
  TCommResult r = pop->Quit();
  EXPECT_EQ(r.code, kCommServerError);
  EXPECT_EQ(r.command, "QUIT");
  // The server's text is kept verbatim with its -ERR. The client counts it as a failure even
  // though QUIT still ends the session.
  EXPECT_EQ(r.text, "-ERR Some deleted messages were not removed");
  EXPECT_FALSE(pop->Connected());
  EXPECT_EQ(srv.Join(), "");
}

TEST(Pop3Socket, AbortFromAnotherThreadEndsABlockedRead) {
  auto script = LoginScript();
  script.push_back(test::Expect("STAT"));
  script.push_back(test::Stall());
  test::TScriptedServer srv(script);
  // The reply timeout is a minute long, so within the test only Abort can end the blocked Stat.
  auto pop = SocketClient(60000);
  SocketLogin(*pop, srv);
  std::thread canceller([&] {
    // The delay lets the main thread get into its blocking read before Abort is called from this
    // thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pop->Abort();
  });
  int c;
  int64_t s;
  TCommResult r = pop->Stat(c, s);
  canceller.join();
  EXPECT_EQ(r.code, kCommCancelled);
  srv.Join();
}

TEST(Pop3Socket, RefusedAndUnknownHost) {
  auto pop = SocketClient();
  // A port nobody listens on: take a free one from a server that has gone.
  std::string port;
  {
    // This server exists only to take a free port. The connection below lets its single Close step
    // run, and leaving the scope releases the port.
    test::TScriptedServer gone({test::Close()});
    port = gone.Port();
    TTransportOptions o;
    auto t = MakeSocketTransport(o);
    t->Connect("127.0.0.1", port, false, {});  // lets the script end
  }
  TCommResult r = pop->Connect("127.0.0.1", port, kPlain);
  EXPECT_EQ(r.code, kCommRefused) << r.text;
  // The reserved .invalid domain never resolves, so the lookup fails with host-not-found.
  r = pop->Connect("no-such-host.invalid", "110", kPlain);
  EXPECT_EQ(r.code, kCommHostNotFound) << r.text;
  EXPECT_EQ(Pop3ErrorMessage(r, "no-such-host.invalid"), "Server no-such-host.invalid was not found");
}

}  // namespace
}  // namespace velmor
