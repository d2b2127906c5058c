/*
 * POP3 client driving an ITransport. It keeps the protocol state (disconnected, waiting for user,
 * waiting for password, transaction) and checks it before each command. It reads single status
 * lines and dot-terminated multi-line answers, and closes the transport through Lost on every
 * transport failure. RETR can be pipelined: SendRetr writes and remembers the number in
 * pendingRetr_, and ReadRetr consumes the answers in order. Every other command first drains
 * outstanding RETR answers, so that each status line read belongs to its command. Capa sets
 * pipelining_, which also lets DeleEach write DELE commands in groups. Trace receives the commands
 * sent and the status lines read, with the password and the APOP digest masked.
 */
#include "comm/Pop3Client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

namespace velmor {

namespace {

// Shown in the trace in place of the password or the APOP digest.
const char* kMask = "****";

// Any line starting with '+' (such as "+OK") is success; an empty line is failure.
bool IsOk(std::string_view line) { return !line.empty() && line[0] == '+'; }

// Numbers of a status line or a list line: skip to the first digit, read it;
// skip digits and blanks; read the second number. Both 0 when either is
// missing, as the old client did.
void TwoNumbers(std::string_view s, int64_t& a, int64_t& b) {
  // Both outputs stay 0 unless two numbers are found: "+OK 2 320" gives 2 and 320, while "+OK 7"
  // gives 0 and 0.
  a = b = 0;
  size_t i = s.find_first_of("0123456789");
  if (i == std::string_view::npos) return;
  // Accumulation stops once the value reaches 2^56, so it cannot overflow; the remaining digits
  // are skipped.
  int64_t x = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && x < (int64_t{1} << 56)) x = x * 10 + (s[i++] - '0');
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  // No second number: a and b keep the 0 set at the start.
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return;
  int64_t y = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && y < (int64_t{1} << 56)) y = y * 10 + (s[i++] - '0');
  a = x;
  b = y;
}

// Number and unique id: the id is the run of printable characters ("!" to
// "~") after the number and the blanks that follow it.
void NumberAndId(std::string_view s, int& n, std::string& id) {
  // "3 abc123" gives 3 and "abc123"; with no digit at all, n stays 0 and the id stays empty.
  n = 0;
  id.clear();
  size_t i = s.find_first_of("0123456789");
  if (i == std::string_view::npos) return;
  int64_t x = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && x < (int64_t{1} << 30)) x = x * 10 + (s[i++] - '0');
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;  // digits beyond the int range
  // Only blanks separate the number from the id: an id may begin with digits.
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // The id ends at the first blank or control character.
  size_t b = i;
  while (i < s.size() && s[i] >= '!' && s[i] <= '~') ++i;
  n = static_cast<int>(x);
  id.assign(s.substr(b, i - b));
}

}  // namespace

// The client owns the transport for its whole lifetime.
TPop3Client::TPop3Client(std::unique_ptr<ITransport> transport) : transport_(std::move(transport)) {}
TPop3Client::~TPop3Client() = default;

// Without a trace callback this does nothing, and no string is built.
void TPop3Client::Trace(std::string_view prefix, std::string_view text) {
  if (trace_) trace_(std::string(prefix) + std::string(text));
}

bool TPop3Client::Connected() const { return transport_->IsOpen(); }
bool TPop3Client::IsTls() const { return transport_->IsTls(); }

// Takes everything from the first '<' to the next '>', both brackets included; the result is empty
// if either bracket is missing.
std::string TPop3Client::GreetingTimestamp(std::string_view greeting) {
  size_t lt = greeting.find('<');
  if (lt == std::string_view::npos) return {};
  size_t gt = greeting.find('>', lt);
  if (gt == std::string_view::npos) return {};
  return std::string(greeting.substr(lt, gt - lt + 1));
}

// APOP digest: MD5 of the timestamp followed by the password, as lowercase hex (32 characters,
// since MD5 yields 16 bytes).
std::string TPop3Client::ApopDigest(std::string_view timestamp, std::string_view password) {
  std::string text(timestamp);
  text.append(password);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Fills in the command name only when the result has none. It closes the transport and forgets
// outstanding RETRs, because their answers can no longer arrive.
TCommResult TPop3Client::Lost(std::string_view name, TCommResult r) {
  if (r.command.empty()) r.command = std::string(name);
  transport_->Close();
  state_ = TPop3ProtocolState::Disconnected;
  pendingRetr_.clear();
  return r;
}

TCommResult TPop3Client::Connect(const std::string& host, const std::string& port,
                                 const TConnectionSecurity& sec) {
  // All per-session state is reset first, so nothing from an earlier session carries over into
  // this one.
  transport_->Close();
  state_ = TPop3ProtocolState::Disconnected;
  timestamp_.clear();
  last_.clear();
  pipelining_ = false;
  pendingRetr_.clear();
  // An empty port falls back to the default port for the security mode.
  std::string p = port.empty() ? DefaultPop3Port(sec.security) : port;
  // TlsStartFor decides, from the security mode and the port, between TLS from the first byte
  // (Implicit) and a later STLS upgrade.
  TTlsStart start = TlsStartFor(sec.security, PortNumber(p));
  TCommResult r = transport_->Connect(host, p, start == TTlsStart::Implicit, sec.tls);
  if (!r.Ok()) return Lost("CONNECT", r);
  r = transport_->ReadLine(last_);
  if (!r.Ok()) return Lost("CONNECT", r);
  Trace("< ", last_);
  // A greeting other than "+OK" closes the connection again.
  if (!IsOk(last_)) return Lost("CONNECT", TCommResult::Fail(kCommServerError, "CONNECT", last_));
  timestamp_ = GreetingTimestamp(last_);
  state_ = TPop3ProtocolState::WaitingUser;
  if (start == TTlsStart::Upgrade) {
    r = Command("STLS", "STLS", "STLS");
    if (!r.Ok()) {
      // A "-ERR" to STLS becomes kCommTlsNotOffered, so it is reported as a TLS failure and not as
      // a refused command.
      if (r.code == kCommServerError)
        r = TCommResult::Fail(kCommTlsNotOffered, "STLS", "the server does not offer STLS: " + r.text);
      return Lost("STLS", r);
    }
    r = transport_->StartTls(sec.tls);
    if (!r.Ok()) return Lost("STLS", r);
    // RFC 2595: the greeting is not repeated; the APOP timestamp stays valid.
  }
  return TCommResult::Success();
}

// traceText is kept separate from line, so the trace can show a masked form while the real line
// goes on the wire.
TCommResult TPop3Client::Command(std::string_view name, std::string_view line, std::string_view traceText) {
  if (!transport_->IsOpen())
    return TCommResult::Fail(kCommNotConnected, std::string(name), CommCodeText(kCommNotConnected));
  // Pending RETR answers are read first; otherwise this command would read a line belonging to one
  // of them.
  TCommResult r = DrainRetrs();
  if (!r.Ok()) return r;
  Trace("> ", traceText);
  std::string wire(line);
  wire += "\r\n";
  r = transport_->Write(wire);
  if (!r.Ok()) return Lost(name, r);
  return ReadStatus(name);
}

// A "-ERR" leaves the connection open; only a transport failure goes through Lost.
TCommResult TPop3Client::ReadStatus(std::string_view name) {
  TCommResult r = transport_->ReadLine(last_);
  if (!r.Ok()) return Lost(name, r);
  Trace("< ", last_);
  if (!IsOk(last_)) return TCommResult::Fail(kCommServerError, std::string(name), last_);
  return TCommResult::Success();
}

// Each pending answer is read with no sink and no size limit, and thrown away.
TCommResult TPop3Client::DrainRetrs() {
  while (!pendingRetr_.empty()) {
    TCommResult r = ReadRetr(nullptr, 0);
    // "-ERR" to a RETR nobody waits for any more is no failure of the command
    // that follows; a lost connection is.
    if (!r.Ok() && r.code != kCommServerError) return r;
  }
  return TCommResult::Success();
}

// A command sent in the wrong state fails with kCommBadState without touching the connection.
TCommResult TPop3Client::Simple(std::string_view name, std::string line, TPop3ProtocolState need) {
  if (state_ != need)
    return TCommResult::Fail(kCommBadState, std::string(name), "-ERR " + std::string(name) + " command invalid now");
  return Command(name, line, line);
}

TCommResult TPop3Client::User(std::string_view user) {
  if (state_ != TPop3ProtocolState::WaitingUser)
    return TCommResult::Fail(kCommBadState, "USER", "-ERR USER command invalid now");
  // A CR, LF or NUL would end the command line early, and the rest would reach the server as a
  // further command.
  if (HasLineBreakOrNul(user)) return TCommResult::Fail(kCommBadArgument, "USER", CommCodeText(kCommBadArgument));
  std::string line = "USER " + std::string(user);
  TCommResult r = Command("USER", line, line);
  // The state advances only on "+OK"; after a "-ERR" it stays, and USER may be sent again.
  if (r.Ok()) state_ = TPop3ProtocolState::WaitingPass;
  return r;
}

TCommResult TPop3Client::Pass(std::string_view password) {
  if (state_ != TPop3ProtocolState::WaitingPass)
    return TCommResult::Fail(kCommBadState, "PASS", "-ERR PASS command invalid now");
  if (HasLineBreakOrNul(password))
    return TCommResult::Fail(kCommBadArgument, "PASS", CommCodeText(kCommBadArgument));
  TCommResult r = Command("PASS", "PASS " + std::string(password), std::string("PASS ") + kMask);
  if (r.Ok()) state_ = TPop3ProtocolState::Transaction;
  return r;
}

TCommResult TPop3Client::APop(std::string_view user, std::string_view password) {
  if (state_ != TPop3ProtocolState::WaitingUser)
    return TCommResult::Fail(kCommBadState, "APOP", "-ERR APOP command invalid now");
  // APOP needs the timestamp taken from the greeting by Connect.
  if (timestamp_.empty())
    return TCommResult::Fail(kCommNoApopTimestamp, "APOP", "-ERR Server do not support APOP (no timestamp)");
  // Only the user is checked, because the password is never sent itself, only its digest.
  if (HasLineBreakOrNul(user)) return TCommResult::Fail(kCommBadArgument, "APOP", CommCodeText(kCommBadArgument));
  std::string head = "APOP " + std::string(user) + " ";
  TCommResult r = Command("APOP", head + ApopDigest(timestamp_, password), head + kMask);
  if (r.Ok()) state_ = TPop3ProtocolState::Transaction;
  return r;
}

TCommResult TPop3Client::Capa(std::vector<std::string>& caps) {
  caps.clear();
  pipelining_ = false;
  if (state_ == TPop3ProtocolState::Disconnected)
    return TCommResult::Fail(kCommBadState, "CAPA", "-ERR CAPA command invalid now");
  TCommResult r = Command("CAPA", "CAPA", "CAPA");
  // A server without CAPA answers "-ERR"; that counts as success with an empty list and no
  // pipelining.
  if (r.code == kCommServerError) return TCommResult::Success();  // no CAPA: no capabilities known
  if (!r.Ok()) return r;
  r = ReadMultiLine("CAPA", [&](std::string_view line, bool partial) {
    // Pieces of over-long lines are dropped, and at most 256 lines are kept; the whole answer is
    // capped at 64 KiB.
    if (!partial && caps.size() < 256) caps.emplace_back(line);
  }, 64 * 1024);
  if (!r.Ok()) return r;
  for (const std::string& c : caps) {
    std::string_view tag(c);
    tag = tag.substr(0, tag.find(' '));
    // The first word is compared with "PIPELINING", upper-casing ASCII lowercase letters of the
    // line only.
    if (tag.size() == 10 && std::equal(tag.begin(), tag.end(), "PIPELINING", [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? a - 32 : a) == b;
        }))
      pipelining_ = true;
  }
  return r;
}

TCommResult TPop3Client::Stat(int& count, int64_t& size) {
  count = 0;
  size = 0;
  TCommResult r = Simple("STAT", "STAT", TPop3ProtocolState::Transaction);
  if (!r.Ok()) return r;
  int64_t c = 0;
  TwoNumbers(last_, c, size);
  // The count is capped at 2^30 so it fits in int.
  count = static_cast<int>(std::min<int64_t>(c, 1 << 30));
  return r;
}

TCommResult TPop3Client::List(int number, int64_t& size) {
  size = 0;
  TCommResult r = Simple("LIST", "LIST " + std::to_string(number), TPop3ProtocolState::Transaction);
  if (!r.Ok()) return r;
  // The first number, the message number the server echoes back, is discarded.
  int64_t n = 0;
  TwoNumbers(last_, n, size);
  return r;
}

TCommResult TPop3Client::ListAll(std::vector<TPop3ListItem>& items) {
  items.clear();
  TCommResult r = Simple("LIST", "LIST", TPop3ProtocolState::Transaction);
  if (!r.Ok()) return r;
  return ReadMultiLine("LIST", [&](std::string_view line, bool partial) {
    if (partial) return;
    int64_t n = 0, s = 0;
    TwoNumbers(line, n, s);
    // Lines whose number is 0, negative or beyond 2^30 are dropped; this answer has no size limit
    // (0).
    if (n > 0 && n < (1 << 30)) items.push_back({static_cast<int>(n), s});
  }, 0);
}

TCommResult TPop3Client::Uidl(int number, std::string& uid) {
  uid.clear();
  TCommResult r = Simple("UIDL", "UIDL " + std::to_string(number), TPop3ProtocolState::Transaction);
  if (!r.Ok()) return r;
  int n = 0;
  NumberAndId(last_, n, uid);
  return r;
}

TCommResult TPop3Client::UidlAll(std::vector<TPop3UidItem>& items) {
  items.clear();
  TCommResult r = Simple("UIDL", "UIDL", TPop3ProtocolState::Transaction);
  if (!r.Ok()) return r;
  return ReadMultiLine("UIDL", [&](std::string_view line, bool partial) {
    if (partial) return;
    TPop3UidItem item;
    NumberAndId(line, item.number, item.uid);
    // Lines without a positive number are dropped.
    if (item.number > 0) items.push_back(std::move(item));
  }, 0);
}

TCommResult TPop3Client::Retr(int number, const TLineSink& sink, int64_t maxBytes) {
  TCommResult r = SendRetr(number);
  if (!r.Ok()) return r;
  return ReadRetr(sink, maxBytes);
}

// A second RETR before the first answer is only allowed when the server offers pipelining.
TCommResult TPop3Client::SendRetr(int number) {
  if (state_ != TPop3ProtocolState::Transaction || (!pendingRetr_.empty() && !pipelining_))
    return TCommResult::Fail(kCommBadState, "RETR", "-ERR RETR command invalid now");
  if (!transport_->IsOpen()) return TCommResult::Fail(kCommNotConnected, "RETR", CommCodeText(kCommNotConnected));
  const std::string line = "RETR " + std::to_string(number);
  Trace("> ", line);
  TCommResult r = transport_->Write(line + "\r\n");
  if (!r.Ok()) return Lost("RETR", r);
  // The number is recorded only after the write succeeded, so each entry matches an answer that is
  // on its way.
  pendingRetr_.push_back(number);
  return r;
}

TCommResult TPop3Client::ReadRetr(const TLineSink& sink, int64_t maxBytes) {
  if (pendingRetr_.empty()) return TCommResult::Fail(kCommBadState, "RETR", "-ERR no RETR is outstanding");
  // The entry is removed before reading, so a "-ERR" also uses up its slot; the multi-line body
  // follows only after "+OK".
  pendingRetr_.pop_front();
  TCommResult r = ReadStatus("RETR");
  if (!r.Ok()) return r;
  return ReadMultiLine("RETR", sink, maxBytes);
}

// Reads one dot-terminated answer and passes each line, or piece of a long line, to sink. maxBytes
// of 0 or less means no limit. Going over the limit closes the connection, because the rest of the
// answer would stay unread.
TCommResult TPop3Client::ReadMultiLine(std::string_view name, const TLineSink& sink, int64_t maxBytes) {
  std::string line;
  int64_t bytes = 0;
  bool atLineStart = true;  // the piece read begins a line (not a continuation)
  for (;;) {
    bool partial = false;
    TCommResult r = transport_->ReadLine(line, &partial);
    if (!r.Ok()) return Lost(name, r);
    // Complete lines count their CRLF as 2 bytes; pieces count only their own length.
    bytes += static_cast<int64_t>(line.size()) + (partial ? 0 : 2);
    if (maxBytes > 0 && bytes > maxBytes)
      return Lost(name, TCommResult::Fail(kCommTooLarge, std::string(name),
                                          "the answer exceeds " + std::to_string(maxBytes) + " bytes"));
    std::string_view v(line);
    // The terminator check and dot-unstuffing apply only at the start of a line: "..x" becomes
    // ".x", and a lone "." ends the answer.
    if (atLineStart) {
      if (!partial && v == ".") return TCommResult::Success();
      if (v.size() >= 2 && v[0] == '.' && v[1] == '.') v.remove_prefix(1);
    }
    if (sink) sink(v, partial);
    atLineStart = !partial;
  }
}

TCommResult TPop3Client::Dele(int number) {
  return Simple("DELE", "DELE " + std::to_string(number), TPop3ProtocolState::Transaction);
}

// Without pipelining, DELE goes one at a time and stops at the first failure. With pipelining,
// each group of up to 64 is written in one write and all its replies are read. Each "+OK" is
// appended to deleted, which is never cleared here. The first "-ERR" of a group is returned after
// the group, and later groups are not sent.
TCommResult TPop3Client::DeleEach(const std::vector<int>& numbers, std::vector<int>& deleted) {
  // A group's commands fit easily into the socket buffers of both sides, so
  // writing a group before reading never blocks on an unread answer.
  const size_t group = pipelining_ ? 64 : 1;
  for (size_t first = 0; first < numbers.size(); first += group) {
    if (group == 1) {
      TCommResult r = Dele(numbers[first]);
      if (!r.Ok()) return r;
      deleted.push_back(numbers[first]);
      continue;
    }
    if (state_ != TPop3ProtocolState::Transaction)
      return TCommResult::Fail(kCommBadState, "DELE", "-ERR DELE command invalid now");
    if (!transport_->IsOpen()) return TCommResult::Fail(kCommNotConnected, "DELE", CommCodeText(kCommNotConnected));
    TCommResult r = DrainRetrs();
    if (!r.Ok()) return r;
    const size_t end = std::min(numbers.size(), first + group);
    std::string wire;
    for (size_t i = first; i < end; ++i) {
      const std::string line = "DELE " + std::to_string(numbers[i]);
      Trace("> ", line);
      wire += line + "\r\n";
    }
    r = transport_->Write(wire);
    if (!r.Ok()) return Lost("DELE", r);
    TCommResult firstError = TCommResult::Success();
    for (size_t i = first; i < end; ++i) {
      r = ReadStatus("DELE");
      if (r.Ok()) {
        deleted.push_back(numbers[i]);
      } else if (r.code == kCommServerError) {
        if (firstError.Ok()) firstError = r;
      } else {
        return r;  // the connection is gone
      }
    }
    if (!firstError.Ok()) return firstError;
  }
  return TCommResult::Success();
}

TCommResult TPop3Client::Noop() { return Simple("NOOP", "NOOP", TPop3ProtocolState::Transaction); }
TCommResult TPop3Client::RSet() { return Simple("RSET", "RSET", TPop3ProtocolState::Transaction); }

// The transport is closed whatever QUIT returns; without an open connection only the state is
// reset.
TCommResult TPop3Client::Quit() {
  if (!transport_->IsOpen()) {
    state_ = TPop3ProtocolState::Disconnected;
    return TCommResult::Success();
  }
  TCommResult r = Command("QUIT", "QUIT", "QUIT");
  transport_->Close();
  state_ = TPop3ProtocolState::Disconnected;
  return r;
}

// Leaves the protocol state and the pending RETRs as they are; only the transport is told to
// abort.
void TPop3Client::Abort() { transport_->Abort(); }

}  // namespace velmor
