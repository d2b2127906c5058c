// A scripted SMTP server behind the transport interface: it refuses the
// recipients it is told to, can refuse DATA once, and records every
// transaction's envelope and message lines.
#pragma once

#include "comm/Transport.h"

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmor::test {

// Shared state that a test sets before a session and checks afterwards; the transport fills
// accepted and commands.
class TSmtpScript {
public:
  std::set<std::string> refused;  // RCPT TO addresses answered 550
  // Lowered by one for each refused DATA, so 1 refuses the first message and accepts the next.
  int refuseDataTimes = 0;        // DATA answered 554 this many times
  struct TMessage {
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> lines;  // as received, dot-stuffing undone
  };
  std::vector<TMessage> accepted;
  std::vector<std::string> commands;
};

// Replies are queued into out_ inside Write and handed out one per ReadLine, so a reply exists
// only after its command was written.
class TSmtpScriptTransport final : public ITransport {
public:
  TSmtpScriptTransport(std::shared_ptr<TSmtpScript> script, const std::atomic<bool>* cancel)
      : s_(std::move(script)), cancel_(cancel) {}

  TCommResult Connect(const std::string& host, const std::string&, bool, const TTlsOptions&) override {
    host_ = host;
    open_ = true;
    out_.push_back("220 scripted ESMTP");
    return TCommResult::Success();
  }
  TCommResult ReadLine(std::string& line, bool* partial) override {
    if (partial) *partial = false;
    // Cancel is checked before each read. An empty out_ fails the read as a closed connection and
    // marks the transport closed.
    if (cancel_ && cancel_->load()) return TCommResult::Fail(kCommCancelled, "READ", "cancelled");
    if (out_.empty()) {
      open_ = false;
      return TCommResult::Fail(kCommClosed, "READ", "connection closed by the server");
    }
    line = out_.front();
    out_.pop_front();
    return TCommResult::Success();
  }
  TCommResult Write(std::string_view bytes) override {
    if (!open_) return TCommResult::Fail(kCommNotConnected, "WRITE", "not connected");
    std::string data(bytes);
    size_t pos = 0;
    // Splits only on CR LF and hands each line to Handle in order, so one write may carry several
    // commands or a whole body; a trailing CR LF leaves no empty line, since pos then equals the
    // size.
    while (pos < data.size()) {
      size_t end = data.find("\r\n", pos);
      if (end == std::string::npos) end = data.size();
      Handle(data.substr(pos, end - pos));
      pos = end + 2;
    }
    return TCommResult::Success();
  }
  TCommResult StartTls(const TTlsOptions&) override { return TCommResult::Fail(kCommTlsNotOffered, "STARTTLS", "no"); }
  bool IsTls() const override { return false; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  void Abort() override { open_ = false; }
  const std::string& Host() const override { return host_; }

private:
  void Handle(const std::string& line) {
    TSmtpScript& s = *s_;
    // Inside DATA every line is message text, not a command, and is not added to commands.
    if (inData_) {
      if (line == ".") {
        inData_ = false;
        if (s.refuseDataTimes > 0) {
          --s.refuseDataTimes;
          out_.push_back("554 5.6.0 message refused");
        } else {
          // The stored envelope holds only the RCPT TO addresses that got 250; refused ones never
          // enter current_.to.
          s.accepted.push_back(current_);
          out_.push_back("250 2.0.0 queued");
        }
        current_ = {};
        return;
      }
      current_.lines.push_back(!line.empty() && line[0] == '.' ? line.substr(1) : line);
      return;
    }
    s.commands.push_back(line);
    auto after = [&](const char* prefix) {
      std::string v = line.substr(std::string(prefix).size());
      // Keeps the text between "<" and the next ">": "<a@x> SIZE=10" gives "a@x".
      if (!v.empty() && v.front() == '<') v = v.substr(1, v.find('>') - 1);
      return v;
    };
    if (line.rfind("EHLO", 0) == 0) {
      out_.push_back("250-scripted");
      out_.push_back("250 8BITMIME");
    } else if (line.rfind("MAIL FROM:", 0) == 0) {
      // A new MAIL FROM starts a fresh envelope, dropping any recipients of an unfinished one.
      current_ = {};
      current_.from = after("MAIL FROM:");
      out_.push_back("250 2.1.0 ok");
    } else if (line.rfind("RCPT TO:", 0) == 0) {
      const std::string to = after("RCPT TO:");
      if (s.refused.count(to)) {
        out_.push_back("550 5.1.1 <" + to + ">: Recipient address rejected");
      } else {
        current_.to.push_back(to);
        out_.push_back("250 2.1.5 ok");
      }
    } else if (line == "DATA") {
      inData_ = true;
      out_.push_back("354 go ahead");
    } else if (line == "RSET") {
      current_ = {};
      out_.push_back("250 ok");
    } else if (line == "QUIT") {
      out_.push_back("221 bye");
    } else {
      out_.push_back("502 unknown");
    }
  }

  std::shared_ptr<TSmtpScript> s_;
  const std::atomic<bool>* cancel_;
  std::deque<std::string> out_;
  std::string host_;
  bool open_ = false;
  bool inData_ = false;
  TSmtpScript::TMessage current_;
};

}  // namespace velmor::test
