// POP3 client (RFC 1939, STLS of RFC 2595, CAPA and PIPELINING of RFC 2449)
// over an ITransport, each call returning when its reply is complete; only
// RETR (SendRetr / ReadRetr) and DELE (DeleEach) put several commands on the
// wire before reading their replies, and only when CAPA listed PIPELINING.
//
// The protocol state follows the session (Disconnected → WaitingUser after
// the greeting → WaitingPass after USER → Transaction after PASS or APOP →
// Disconnected after QUIT or a lost connection); a command in the wrong state
// fails with kCommBadState without touching the wire.
//
// Every failure names its command and carries the server's text: "-ERR" to
// any command gives code 500 with TCommResult::command = that command and
// TCommResult::text = the reply line; "-ERR" to QUIT is a failure too (the
// server did not commit the deletions). A connection lost during a
// multi-line answer gives 10004, a stalled reply 10060.
//
// The trace (SetOnDisplay) gets "> " + each command and "< " + each status
// line, with the password of PASS and the digest of APOP replaced by "****";
// message lines of RETR are not traced.
//
// Thread rule: one thread drives a client; Abort() may come from any thread.
#pragma once

#include "comm/CommErrors.h"
#include "comm/Security.h"
#include "comm/Transport.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

enum class TPop3ProtocolState { Disconnected = 0, WaitingUser = 1, WaitingPass = 2, Transaction = 3 };

struct TPop3ListItem {
  int number = 0;
  int64_t size = 0;
};
struct TPop3UidItem {
  int number = 0;
  std::string uid;
};

class TPop3Client {
public:
  using TTrace = std::function<void(std::string_view line)>;
  // Gets each message line, dot-unstuffed, without line end. partial is true
  // for a piece of an over-long line that continues in the next call.
  using TLineSink = std::function<void(std::string_view line, bool partial)>;

  explicit TPop3Client(std::unique_ptr<ITransport> transport);
  ~TPop3Client();

  void SetOnDisplay(TTrace trace) { trace_ = std::move(trace); }

  // Connects, reads the greeting and secures the session as sec asks:
  // implicit TLS, or STLS right after the greeting (CAPA is not needed: a
  // server without STLS answers "-ERR", which fails with kCommTlsNotOffered).
  // port empty means the default port of the setting (110 / 995).
  TCommResult Connect(const std::string& host, const std::string& port,
                      const TConnectionSecurity& sec);
  // The APOP timestamp of the greeting ("<...>"), empty when it had none.
  const std::string& ApopTimestamp() const { return timestamp_; }

  TCommResult User(std::string_view user);
  TCommResult Pass(std::string_view password);
  // APOP user digest; kCommNoApopTimestamp when the greeting had none.
  TCommResult APop(std::string_view user, std::string_view password);

  // CAPA: the capability lines. "-ERR" (a server without CAPA) is no
  // failure: the list is then empty. Pipelining() tells whether the last
  // CAPA listed PIPELINING.
  TCommResult Capa(std::vector<std::string>& caps);
  bool Pipelining() const { return pipelining_; }

  TCommResult Stat(int& count, int64_t& size);
  TCommResult List(int number, int64_t& size);
  TCommResult ListAll(std::vector<TPop3ListItem>& items);
  TCommResult Uidl(int number, std::string& uid);
  TCommResult UidlAll(std::vector<TPop3UidItem>& items);
  // Retrieves message number, handing each line to sink. maxBytes > 0 caps
  // the bytes accepted (line lengths + 2); beyond it the connection is
  // dropped (the rest of the answer cannot be skipped safely) and the result
  // is kCommTooLarge.
  TCommResult Retr(int number, const TLineSink& sink, int64_t maxBytes = 0);
  // Retr in two halves: SendRetr writes the command, ReadRetr reads the
  // answer to the oldest RETR not read yet. More than one RETR may be
  // outstanding only with Pipelining(); any other command first reads (and
  // throws away) the answers still outstanding.
  TCommResult SendRetr(int number);
  TCommResult ReadRetr(const TLineSink& sink, int64_t maxBytes = 0);
  size_t OutstandingRetrs() const { return pendingRetr_.size(); }
  TCommResult Dele(int number);
  // DELE of each number in order, in groups on the wire with Pipelining().
  // deleted gets the numbers the server marked. The first "-ERR" ends the
  // run (the answers to commands already sent are still read) and is the
  // result.
  TCommResult DeleEach(const std::vector<int>& numbers, std::vector<int>& deleted);
  TCommResult Noop();
  TCommResult RSet();
  // QUIT; ok only for "+OK" (the deletions are committed). The connection is
  // closed either way. Without a connection it succeeds at once.
  TCommResult Quit();
  // Ends the session at once from any thread (no QUIT: deletions are dropped).
  void Abort();

  TPop3ProtocolState ProtocolState() const { return state_; }
  bool Connected() const;
  bool IsTls() const;
  // The last line received (status line of the last command).
  const std::string& LastResponse() const { return last_; }

  // The APOP digest: MD5 of timestamp + password as 32 lower-case hex digits.
  static std::string ApopDigest(std::string_view timestamp, std::string_view password);
  // The "<...>" timestamp of a greeting line, "" when there is none.
  static std::string GreetingTimestamp(std::string_view greeting);

private:
  // Sends one command line (traceText is what the trace shows) and reads its
  // status line; fails when it is not "+OK ...".
  TCommResult Command(std::string_view name, std::string_view line, std::string_view traceText);
  // Reads the answers of outstanding RETRs, throwing the messages away.
  TCommResult DrainRetrs();
  // Reads one status line; fails when it is not "+OK ...".
  TCommResult ReadStatus(std::string_view name);
  TCommResult Simple(std::string_view name, std::string line, TPop3ProtocolState need);
  // Reads a multi-line answer up to ".", unstuffing, handing lines to sink.
  TCommResult ReadMultiLine(std::string_view name, const TLineSink& sink, int64_t maxBytes);
  TCommResult Lost(std::string_view name, TCommResult r);
  void Trace(std::string_view prefix, std::string_view text);

  std::unique_ptr<ITransport> transport_;
  TTrace trace_;
  TPop3ProtocolState state_ = TPop3ProtocolState::Disconnected;
  std::string timestamp_;
  std::string last_;
  bool pipelining_ = false;
  std::deque<int> pendingRetr_;  // RETRs written whose answer is not read yet
};

}  // namespace velmor
