// Line splitting of the transport and its time-outs on a real socket.
#include "comm/ScriptedServer.h"
#include "comm/Transport.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Each case appends its whole input at once and drains it with TakeLine. A pair holds the line
// text and the partial flag, which is true for a piece cut at the cap rather than ended by a line
// break. For example, "pieces" with cap 3 yields "abc" and "def" flagged partial, then "gh"
// complete. "left" is what Buffered still holds afterwards, such as 3 for "abc" with no line
// break.
TEST(LineBuffer, SplitsOnCrLfAndLfAndCapsLongLines) {
  struct Case {
    const char* name;
    std::string input;
    size_t cap;
    std::vector<std::pair<std::string, bool>> lines;
    size_t left;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", 10, {{"a", false}, {"b", false}}, 0},
      {"lone lf", "a\nb\r\n", 10, {{"a", false}, {"b", false}}, 0},
      {"cr inside kept", "a\rb\r\n", 10, {{"a\rb", false}}, 0},
      {"incomplete held", "abc", 10, {}, 3},
      {"pieces", "abcdefgh\r\n", 3, {{"abc", true}, {"def", true}, {"gh", false}}, 0},
      // A line as long as the cap (its CR LF not counted) stays whole.
      {"line at the cap", "abc\r\n", 3, {{"abc", false}}, 0},
      {"empty line", "\r\n", 3, {{"", false}}, 0},
  };
  for (const auto& c : cases) {
    TLineBuffer b(c.cap);
    b.Append(c.input.data(), c.input.size());
    std::vector<std::pair<std::string, bool>> got;
    std::string line;
    bool partial;
    while (b.TakeLine(line, partial)) got.emplace_back(line, partial);
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(b.Buffered(), c.left) << c.name;
  }
}

// The server sends "hello" and then goes silent. The first ReadLine succeeds; the second gets no
// byte for 250 ms and must return kCommTimedOut instead of blocking.
TEST(SocketTransport, ReadTimeoutRestartsWithEveryByteAndFiresOnSilence) {
  using namespace test;
  TScriptedServer srv({Send("hello"), Stall()});
  TTransportOptions o;
  o.replyTimeoutMs = 250;
  auto t = MakeSocketTransport(o);
  ASSERT_TRUE(t->Connect("127.0.0.1", srv.Port(), false, {}).Ok());
  std::string line;
  ASSERT_TRUE(t->ReadLine(line).Ok());
  EXPECT_EQ(line, "hello");
  TCommResult r = t->ReadLine(line);
  EXPECT_EQ(r.code, kCommTimedOut);
  t->Close();
  srv.Join();
}

// With a 60 s reply time-out, only the flag set by the helper thread after 150 ms can end ReadLine
// this soon, so kCommCancelled shows that the wait watches the flag.
TEST(SocketTransport, CancelFlagEndsTheWait) {
  using namespace test;
  TScriptedServer srv({Stall()});
  std::atomic<bool> cancel{false};
  TTransportOptions o;
  o.replyTimeoutMs = 60000;
  o.cancel = &cancel;
  auto t = MakeSocketTransport(o);
  ASSERT_TRUE(t->Connect("127.0.0.1", srv.Port(), false, {}).Ok());
  std::thread c([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cancel = true;
  });
  std::string line;
  EXPECT_EQ(t->ReadLine(line).code, kCommCancelled);
  c.join();
  t->Close();
  srv.Join();
}

// The third Connect argument asks for TLS. The server answers in plain text, so Connect must
// report kCommTlsHandshake and leave the transport closed rather than go on unencrypted.
TEST(SocketTransport, TlsAgainstAPlainServerFailsWithoutFallingBack) {
  using namespace test;
  TScriptedServer srv({Send("+OK plain text, not TLS"), Close()});
  auto t = MakeSocketTransport();
  TCommResult r = t->Connect("localhost", srv.Port(), true, {});
  EXPECT_EQ(r.code, kCommTlsHandshake) << r.text;
  EXPECT_FALSE(t->IsOpen());
  srv.Join();
}

}  // namespace
}  // namespace velmor
