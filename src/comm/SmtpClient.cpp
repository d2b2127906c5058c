/*
 * An SMTP client over an ITransport, with each call returning when the server's reply is complete.
 * Connect reads the 220 greeting and records in upgradeWanted_ whether STARTTLS is needed. Hello
 * then sends EHLO (or HELO), upgrades to TLS when asked, and fills caps_, which ChooseAuth and
 * Authenticate read. MailFrom, RcptTo, Data and Quit follow. Every command goes through Exchange
 * (SendLine, then ReadReply, with last_ holding the final reply line). A failed write or read
 * closes the transport, but a reply code that was not expected leaves the session open.
 */
#include "comm/SmtpClient.h"

#include "mime/Base64.h"

#include <openssl/evp.h>

#include <unistd.h>

#include <cctype>

namespace velmor {

namespace {

// What the trace shows in place of a password or an authentication response.
const char* kMask = "****";

// Two lower-case digits per byte, high nibble first: 0xA5 becomes "a5".
std::string Hex(const unsigned char* md, unsigned len) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Returns the raw 16 digest bytes, not hex, so HMAC can feed one digest into the next.
std::string Md5(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Only spaces and tabs are removed; a CR or LF stays and is caught by HasLineBreakOrNul where it
// matters.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// "<addr>" unless the text already has both angle brackets.
std::string Bracketed(std::string_view address) {
  std::string a = Trim(address);
  // "Ann <a@b>" is kept as it stands; "a@b" becomes "<a@b>".
  if (a.find('<') != std::string::npos && a.find('>') != std::string::npos) return a;
  return "<" + a + ">";
}

std::string LocalHostName() {
  char buf[256] = {};
  // The buffer is zeroed and one byte is held back, so a truncated name still ends in NUL; a
  // failure or an empty name gives "localhost".
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
  return buf;
}

}  // namespace

TSmtpClient::TSmtpClient(std::unique_ptr<ITransport> transport) : transport_(std::move(transport)) {}
TSmtpClient::~TSmtpClient() = default;

void TSmtpClient::Trace(std::string_view prefix, std::string_view text) {
  if (trace_) trace_(std::string(prefix) + std::string(text));
}

bool TSmtpClient::Connected() const { return transport_->IsOpen(); }
bool TSmtpClient::IsTls() const { return transport_->IsTls(); }

std::string TSmtpClient::HmacMd5Hex(std::string_view key, std::string_view text) {
  // RFC 2104: a key longer than the 64-byte block is replaced by its MD5.
  std::string k = key.size() > 64 ? Md5(key) : std::string(key);
  // Pads a short key, or the 16-byte MD5 of a long key, with zeros to exactly one 64-byte block.
  k.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5c);
  }
  std::string ih = Md5(inner + std::string(text));
  // The outer hash covers the raw inner digest bytes; only the final 16 bytes are turned into 32
  // hex digits.
  std::string oh = Md5(outer + ih);
  return Hex(reinterpret_cast<const unsigned char*>(oh.data()), static_cast<unsigned>(oh.size()));
}

std::string TSmtpClient::CramMd5Response(std::string_view user, std::string_view password,
                                         std::string_view challengeBase64) {
  std::string challenge = Base64Decode(challengeBase64);
  // The server's challenge is Base64 text, and the answer is "user hexdigest" encoded as Base64
  // again.
  return Base64Encode(std::string(user) + " " + HmacMd5Hex(password, challenge));
}

std::string TSmtpClient::DotStuff(std::string_view line) {
  // ".x" becomes "..x", so a line of the text never reads as the terminating ".".
  if (!line.empty() && line[0] == '.') return "." + std::string(line);
  return std::string(line);
}

TCommResult TSmtpClient::SendLine(std::string_view line, std::string_view traceText) {
  if (!transport_->IsOpen()) return TCommResult::Fail(kCommNotConnected, "", CommCodeText(kCommNotConnected));
  // The trace shows traceText rather than line, which lets callers mask secrets.
  Trace("> ", traceText);
  std::string wire(line);
  wire += "\r\n";
  return transport_->Write(wire);
}

// Reads lines until one lacks the "-" continuation mark at index 3. The code of the last line
// wins, and the text after the fourth character goes into lines. For example, "250-SIZE 100" then
// "250 OK" gives code 250 and lines {"SIZE 100", "OK"}.
TCommResult TSmtpClient::ReadReply(std::string_view command, TReply& reply) {
  reply = {};
  for (int n = 0;; ++n) {
    TCommResult r = transport_->ReadLine(last_);
    if (!r.Ok()) {
      if (r.command.empty()) r.command = std::string(command);
      // After a failed read, the position in the stream is unknown, so the connection cannot be
      // reused.
      transport_->Close();
      return r;
    }
    Trace("< ", last_);
    // A reply line is three digits, then "-" (more follow) or " " / end.
    bool wellFormed = last_.size() >= 3 && std::isdigit(static_cast<unsigned char>(last_[0])) &&
                      std::isdigit(static_cast<unsigned char>(last_[1])) &&
                      std::isdigit(static_cast<unsigned char>(last_[2]));
    if (!wellFormed) {
      transport_->Close();
      return TCommResult::Fail(kCommServerError, std::string(command), "malformed reply: " + last_);
    }
    int code = (last_[0] - '0') * 100 + (last_[1] - '0') * 10 + (last_[2] - '0');
    reply.code = code;
    reply.lines.push_back(last_.size() > 4 ? last_.substr(4) : std::string());
    if (last_.size() > 3 && last_[3] == '-') {
      // Caps a reply at about a thousand continuation lines, so an endless reply cannot grow
      // memory without bound.
      if (n > 1000) {
        transport_->Close();
        return TCommResult::Fail(kCommTooLarge, std::string(command), "reply of more than 1000 lines");
      }
      continue;
    }
    return TCommResult::Success();
  }
}

TCommResult TSmtpClient::Exchange(std::string_view command, std::string_view line, std::string_view traceText,
                                  std::initializer_list<int> expected, TReply* out) {
  TReply reply;
  TCommResult r = SendLine(line, traceText);
  if (!r.Ok()) {
    if (r.command.empty()) r.command = std::string(command);
    transport_->Close();
    return r;
  }
  r = ReadReply(command, reply);
  // The reply is handed out even on failure, so callers see whatever lines arrived.
  if (out) *out = reply;
  if (!r.Ok()) return r;
  for (int e : expected)
    if (reply.code == e) return TCommResult::Success();
  // An unexpected code becomes the result code, with the server's last line as text, and the
  // connection stays open.
  return TCommResult::Fail(reply.code, std::string(command), last_);
}

TCommResult TSmtpClient::Connect(const std::string& host, const std::string& port,
                                 const TConnectionSecurity& sec) {
  // Drops any earlier session and its capabilities, so a client can be reconnected.
  transport_->Close();
  caps_ = {};
  sec_ = sec;
  last_.clear();
  std::string p = port.empty() ? DefaultSmtpPort(sec.security) : port;
  // An empty port takes the default of the setting, e.g. Implicit → "465" → implicit TLS; Required
  // with "587" → upgrade in Hello.
  TTlsStart start = TlsStartFor(sec.security, PortNumber(p));
  upgradeWanted_ = start == TTlsStart::Upgrade;
  TCommResult r = transport_->Connect(host, p, start == TTlsStart::Implicit, sec.tls);
  if (!r.Ok()) {
    if (r.command.empty()) r.command = "CONNECT";
    return r;
  }
  TReply greeting;
  r = ReadReply("CONNECT", greeting);
  if (!r.Ok()) return r;
  if (greeting.code != 220) {
    transport_->Close();
    return TCommResult::Fail(greeting.code, "CONNECT", last_);
  }
  return TCommResult::Success();
}

void TSmtpClient::ParseCapabilities(const TReply& reply) {
  caps_ = {};
  caps_.esmtp = true;
  // Each later line is split at the first "=" or space. "SIZE 35882577" gives key SIZE and rest
  // "35882577".
  for (size_t i = 1; i < reply.lines.size(); ++i) {  // the first line is the server's greeting text
    std::string l = Upper(Trim(reply.lines[i]));
    size_t cut = l.find_first_of("= ");
    std::string key = l.substr(0, cut);
    std::string rest = cut == std::string::npos ? std::string() : l.substr(cut + 1);
    if (key == "STARTTLS") caps_.startTls = true;
    else if (key == "SIZE") {
      int64_t n = 0;
      for (char c : rest) {
        // Digits stop being taken once n passes 2^50, so n * 10 cannot overflow; "SIZE" with no
        // number leaves 0.
        if (c < '0' || c > '9' || n > (int64_t{1} << 50)) break;
        n = n * 10 + (c - '0');
      }
      caps_.maxSize = n;
    } else if (key == "AUTH") {
      size_t b = 0;
      while (b < rest.size()) {
        // Mechanisms are split on single spaces; unknown names are ignored.
        size_t e = rest.find(' ', b);
        if (e == std::string::npos) e = rest.size();
        std::string w = rest.substr(b, e - b);
        if (w == "CRAM-MD5") caps_.authCramMd5 = true;
        else if (w == "LOGIN") caps_.authLogin = true;
        else if (w == "PLAIN") caps_.authPlain = true;
        b = e + 1;
      }
    }
  }
}

TCommResult TSmtpClient::Ehlo(std::string_view signOn) {
  TReply reply;
  std::string line = "EHLO " + std::string(signOn);
  TCommResult r = Exchange("EHLO", line, line, {250}, &reply);
  // Capabilities change only on a 250 reply.
  if (r.Ok()) ParseCapabilities(reply);
  return r;
}

TCommResult TSmtpClient::Hello(const std::vector<std::string>& signOnsIn) {
  std::vector<std::string> signOns;
  for (const auto& s : signOnsIn) {
    std::string t = Trim(s);
    // Every sign-on is checked before anything is sent; an empty one becomes the local host name.
    if (HasLineBreakOrNul(t)) return TCommResult::Fail(kCommBadArgument, "EHLO", CommCodeText(kCommBadArgument));
    signOns.push_back(t.empty() ? LocalHostName() : t);
  }
  if (signOns.empty()) signOns.push_back(LocalHostName());
  TCommResult r;
  std::string used;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each 501 moves to the next sign-on, and the last one repeats: {"a"} tries "a" three times.
    used = signOns[std::min<size_t>(attempt, signOns.size() - 1)];
    r = Ehlo(used);
    if (r.code != 501) break;
  }
  // HELO uses the sign-on tried last. Clearing caps_ means that an upgradeWanted_ session then
  // fails with kCommTlsNotOffered.
  if (r.code == 500 || r.code == 502) {
    // A server without ESMTP: HELO, with no capabilities (so no STARTTLS, no AUTH).
    std::string line = "HELO " + used;
    r = Exchange("HELO", line, line, {250});
    caps_ = {};
  }
  if (!r.Ok()) return r;
  // Skipped when TLS is already implicit.
  if (upgradeWanted_ && !transport_->IsTls()) {
    if (!caps_.startTls) {
      transport_->Close();
      return TCommResult::Fail(kCommTlsNotOffered, "STARTTLS", "the server does not offer STARTTLS");
    }
    r = Exchange("STARTTLS", "STARTTLS", "STARTTLS", {220});
    if (!r.Ok()) {
      // Only a server refusal (4xx/5xx) is renamed; a transport failure keeps its own code.
      if (r.code >= 400 && r.code < 600)
        r = TCommResult::Fail(kCommTlsNotOffered, "STARTTLS", "STARTTLS refused: " + r.text);
      transport_->Close();
      return r;
    }
    // RFC 3207: forget everything learnt before TLS and greet again. The
    // transport drops any bytes that came with the 220.
    caps_ = {};
    r = transport_->StartTls(sec_.tls);
    if (!r.Ok()) {
      if (r.command.empty()) r.command = "STARTTLS";
      transport_->Close();
      return r;
    }
    // The second EHLO uses the same sign-on, and its capabilities, including AUTH, now come from
    // the encrypted session.
    r = Ehlo(used);
  }
  return r;
}

TSmtpAuthMethod TSmtpClient::ChooseAuth() const {
  if (caps_.authCramMd5) return TSmtpAuthMethod::CramMd5;
  if (caps_.authLogin) return TSmtpAuthMethod::Login;
  // CRAM-MD5 is preferred, then LOGIN; PLAIN is taken only over TLS. With None, Authenticate
  // succeeds without sending anything.
  if (caps_.authPlain && transport_->IsTls()) return TSmtpAuthMethod::Plain;
  return TSmtpAuthMethod::None;
}

TCommResult TSmtpClient::Authenticate(std::string_view user, std::string_view password, TSmtpAuthMethod* used) {
  TSmtpAuthMethod m = ChooseAuth();
  if (used) *used = m;
  return AuthenticateWith(m, user, password);
}

TCommResult TSmtpClient::AuthenticateWith(TSmtpAuthMethod m, std::string_view user, std::string_view password) {
  if (m == TSmtpAuthMethod::None) return TCommResult::Success();
  // Repeats the TLS rule for callers that pick PLAIN themselves.
  if (m == TSmtpAuthMethod::Plain && !transport_->IsTls())
    return TCommResult::Fail(kCommBadState, "AUTH", "AUTH PLAIN is used only over TLS");
  TReply reply;
  TCommResult r;
  switch (m) {
    case TSmtpAuthMethod::CramMd5: {
      r = Exchange("AUTH", "AUTH CRAM-MD5", "AUTH CRAM-MD5", {334}, &reply);
      if (!r.Ok()) return r;
      // The challenge is the text of the last 334 line.
      std::string challenge = reply.lines.empty() ? std::string() : Trim(reply.lines.back());
      return Exchange("AUTH", CramMd5Response(user, password, challenge), kMask, {235});
    }
    case TSmtpAuthMethod::Login:
      r = Exchange("AUTH", "AUTH LOGIN", "AUTH LOGIN", {334});
      if (!r.Ok()) return r;
      // The user name and the password each answer their own 334 prompt; both are masked in the
      // trace.
      r = Exchange("AUTH", Base64Encode(user), kMask, {334});
      if (!r.Ok()) return r;
      return Exchange("AUTH", Base64Encode(password), kMask, {235});
    case TSmtpAuthMethod::Plain: {
      std::string token;
      // The PLAIN token is NUL, user, NUL, password, with an empty authorization identity.
      token += '\0';
      token += user;
      token += '\0';
      token += password;
      return Exchange("AUTH", "AUTH PLAIN " + Base64Encode(token), std::string("AUTH PLAIN ") + kMask, {235});
    }
    case TSmtpAuthMethod::None: break;
  }
  return TCommResult::Success();
}

TCommResult TSmtpClient::MailFrom(std::string_view address) {
  // A CR or LF would end the command line early and start another one on the wire.
  if (HasLineBreakOrNul(address))
    return TCommResult::Fail(kCommBadArgument, "MAIL FROM", CommCodeText(kCommBadArgument));
  std::string line = "MAIL FROM:" + Bracketed(address);
  return Exchange("MAIL FROM", line, line, {250});
}

TCommResult TSmtpClient::RcptTo(const std::vector<std::string>& recipients,
                                std::vector<TSmtpRecipientResult>& results) {
  results.clear();
  if (recipients.empty()) return TCommResult::Fail(kCommNoRecipient, "RCPT TO", "RcptName list is empty");
  // All addresses are checked before the first RCPT, so a bad one sends nothing.
  for (const auto& a : recipients)
    if (HasLineBreakOrNul(a)) return TCommResult::Fail(kCommBadArgument, "RCPT TO", CommCodeText(kCommBadArgument));
  TCommResult firstRefusal;
  bool anyAccepted = false;
  for (const auto& a : recipients) {
    std::string line = "RCPT TO:" + Bracketed(a);
    TCommResult r = Exchange("RCPT TO", line, line, {250, 251});
    results.push_back({a, r});
    if (r.Ok()) anyAccepted = true;
    else if (firstRefusal.Ok()) firstRefusal = r;
    // A lost connection ends the walk; a refusal does not.
    if (!r.Ok() && (r.code < 400 || r.code >= 600)) return r;
  }
  if (anyAccepted) return TCommResult::Success();
  return firstRefusal;
}

TCommResult TSmtpClient::Data(const std::vector<std::string>& headerLines, const std::vector<std::string>& bodyLines,
                              const TDataProgress& progress) {
  // Checked before DATA: once the server waits for the text, a bad line
  // could only be sent or cut, never refused cleanly.
  for (const auto* list : {&headerLines, &bodyLines})
    for (size_t i = 0; i < list->size(); ++i)
      if (HasLineBreakOrNul((*list)[i]))
        return TCommResult::Fail(kCommBadArgument, "DATA",
                                 std::string(list == &headerLines ? "header" : "body") + " line " +
                                     std::to_string(i + 1) + " holds a line break or NUL");
  // The text may be sent only after the server's 354.
  TCommResult r = Exchange("DATA", "DATA", "DATA", {354});
  if (!r.Ok()) return r;
  // Lines are gathered into blocks so that a long mail is not one write per line.
  std::string block;
  auto flush = [&]() -> TCommResult {
    if (block.empty()) return TCommResult::Success();
    TCommResult w = transport_->Write(block);
    block.clear();
    if (!w.Ok()) {
      if (w.command.empty()) w.command = "DATA";
      transport_->Close();
    }
    return w;
  };
  auto add = [&](std::string_view line) -> TCommResult {
    // Dot-stuffing is done here; the progress callback counts the line plus CRLF, without the
    // added dot.
    if (!line.empty() && line[0] == '.') block += '.';
    block.append(line);
    block += "\r\n";
    if (progress) progress(line.size() + 2);
    // Writes in blocks of about 32 KB; the rest goes out in the final flush.
    return block.size() >= 32768 ? flush() : TCommResult::Success();
  };
  for (const auto& l : headerLines)
    if (r = add(l); !r.Ok()) return r;
  // The empty line separates the header from the body.
  if (r = add(""); !r.Ok()) return r;
  for (const auto& l : bodyLines)
    if (r = add(l); !r.Ok()) return r;
  if (r = flush(); !r.Ok()) return r;
  // The lone "." ends the text, and the 250 reply means the server took the mail.
  return Exchange("DATA", ".", ".", {250});
}

TCommResult TSmtpClient::Rset() { return Exchange("RSET", "RSET", "RSET", {250}); }

TCommResult TSmtpClient::Quit() {
  if (!transport_->IsOpen()) return TCommResult::Success();
  TCommResult r = Exchange("QUIT", "QUIT", "QUIT", {221});
  // Closed whatever QUIT's reply was.
  transport_->Close();
  return r;
}

// Ends the session through the transport without sending QUIT.
void TSmtpClient::Abort() { transport_->Abort(); }

}  // namespace velmor
