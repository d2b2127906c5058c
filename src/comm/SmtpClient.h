// SMTP client (RFC 5321) with ESMTP AUTH (CRAM-MD5, LOGIN, and PLAIN once
// TLS is up) and STARTTLS (RFC 3207): one request at a time over an
// ITransport, each call returning when its reply is complete.
//
// Failures carry the reply code as TCommResult::code, the command that
// failed ("EHLO", "AUTH", "MAIL FROM", "RCPT TO", "DATA", ...) and the
// server's reply line; socket and TLS failures carry the transport codes.
//
// Nothing with CR, LF or NUL goes to the wire: an argument or data line that
// holds one fails with kCommBadArgument before anything is sent. Every DATA
// line (headers too) that begins with "." is sent with one more "."; lines
// end in CR LF only.
//
// The trace (SetOnDisplay) gets "> " + each command and "< " + each reply
// line; every authentication exchange sent by the client (AUTH PLAIN data,
// the LOGIN user name and password, the CRAM-MD5 answer) shows as "****".
// DATA lines are not traced.
//
// Thread rule: one thread drives a client; Abort() may come from any thread.
#pragma once

#include "comm/CommErrors.h"
#include "comm/Security.h"
#include "comm/Transport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// What the last EHLO announced.
struct TSmtpCapabilities {
  bool esmtp = false;     // EHLO accepted (false after a HELO)
  bool startTls = false;
  bool authCramMd5 = false;
  bool authLogin = false;
  bool authPlain = false;
  int64_t maxSize = 0;    // SIZE, 0 when not announced
};

enum class TSmtpAuthMethod { None, CramMd5, Login, Plain };

// The result of RCPT TO for one recipient.
struct TSmtpRecipientResult {
  std::string address;
  TCommResult result;  // ok when the server answered 250 or 251
};

class TSmtpClient {
public:
  using TTrace = std::function<void(std::string_view line)>;
  // Told the bytes of each DATA line once it is written (progress).
  using TDataProgress = std::function<void(size_t lineBytes)>;

  explicit TSmtpClient(std::unique_ptr<ITransport> transport);
  ~TSmtpClient();

  void SetOnDisplay(TTrace trace) { trace_ = std::move(trace); }

  // Connects and reads the greeting (220, multi-line accepted); with implicit
  // TLS the handshake comes first. port empty: 25, or 465 for implicit TLS.
  TCommResult Connect(const std::string& host, const std::string& port,
                      const TConnectionSecurity& sec);
  // Greets the server: "EHLO " + signOns[0]; a 501 reply tries the next
  // sign-on (the last one is repeated until three EHLOs were sent); a
  // server that does not know EHLO (500, 502) gets HELO. When the security
  // setting asks for STARTTLS it follows here: after it every buffered byte
  // and the old capabilities are thrown away and EHLO is sent again.
  // A STARTTLS that is required but not offered fails with
  // kCommTlsNotOffered (no fall back to plain text). Empty sign-ons are
  // replaced by the local host name.
  TCommResult Hello(const std::vector<std::string>& signOns);
  const TSmtpCapabilities& Capabilities() const { return caps_; }

  // The method Authenticate would use: CRAM-MD5, else LOGIN, else PLAIN when
  // the session is secured by TLS, else none.
  TSmtpAuthMethod ChooseAuth() const;
  // Authenticates with the chosen method; with no method it succeeds without
  // sending anything (method set to None). 535 and the like fail with the
  // reply's code.
  TCommResult Authenticate(std::string_view user, std::string_view password,
                           TSmtpAuthMethod* used = nullptr);
  // Authenticates with the given method whatever was announced. PLAIN
  // without TLS fails with kCommBadState: the password would go in clear.
  TCommResult AuthenticateWith(TSmtpAuthMethod method, std::string_view user, std::string_view password);

  // "MAIL FROM:<addr>" (angle brackets added unless present).
  TCommResult MailFrom(std::string_view address);
  // "RCPT TO:<addr>" for every recipient in order, whatever the earlier
  // replies; results has one entry per recipient. Ok when at least one was
  // accepted; with none accepted (or none given) the result is the first
  // refusal (or kCommNoRecipient).
  TCommResult RcptTo(const std::vector<std::string>& recipients,
                     std::vector<TSmtpRecipientResult>& results);
  // DATA: header lines, an empty line, body lines, ".". Expects 354 and 250.
  TCommResult Data(const std::vector<std::string>& headerLines,
                   const std::vector<std::string>& bodyLines,
                   const TDataProgress& progress = {});
  TCommResult Rset();
  // QUIT, expecting 221; the connection is closed either way. Without a
  // connection it succeeds at once.
  TCommResult Quit();
  void Abort();

  bool Connected() const;
  bool IsTls() const;
  const std::string& LastResponse() const { return last_; }

  // Building blocks, public for tests against RFC examples.
  static std::string CramMd5Response(std::string_view user, std::string_view password,
                                     std::string_view challengeBase64);
  static std::string HmacMd5Hex(std::string_view key, std::string_view text);
  // A line as sent in DATA: one more "." in front when it starts with ".".
  static std::string DotStuff(std::string_view line);

private:
  struct TReply {
    int code = 0;
    std::vector<std::string> lines;  // texts after "NNN-" / "NNN "
  };
  TCommResult SendLine(std::string_view line, std::string_view traceText);
  TCommResult ReadReply(std::string_view command, TReply& reply);
  // Sends a command and reads its reply; ok when the code is one of expected.
  TCommResult Exchange(std::string_view command, std::string_view line, std::string_view traceText,
                       std::initializer_list<int> expected, TReply* reply = nullptr);
  TCommResult Ehlo(std::string_view signOn);
  void ParseCapabilities(const TReply& reply);
  void Trace(std::string_view prefix, std::string_view text);

  std::unique_ptr<ITransport> transport_;
  TTrace trace_;
  TConnectionSecurity sec_;
  bool upgradeWanted_ = false;
  TSmtpCapabilities caps_;
  std::string last_;
};

}  // namespace velmor
