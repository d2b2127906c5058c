// A scripted POP3 server behind the transport interface: the real POP3 client
// talks to it over lines, and a test can make it fail where a real server will
// not on demand (drop the connection in the middle of RETR or at DELE, answer
// "-ERR" to QUIT, list one id twice, stall). DELE takes effect only when QUIT
// is answered "+OK", as RFC 1939 says.
#pragma once

#include "comm/Transport.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmor::test {

struct TScriptMessage {
  std::string uid;
  std::string text;  // CR LF line ends
};

class TPop3Script {
public:
  std::vector<TScriptMessage> mailbox;
  std::string password = "secret";
  // Faults of the next session only (cleared when it connects again).
  int dropInRetrOf = 0;     // message number whose RETR breaks off after one line
  int dropAtDeleOf = 0;     // message number whose DELE breaks the connection
  bool errOnQuit = false;   // "-ERR" to QUIT: nothing deleted
  bool stallInRetr = false; // no answer to RETR until cancelled
  bool pipelining = false;  // CAPA lists PIPELINING (without it, CAPA is unknown)
  int commandsAhead = 0;    // commands that came while answers were still unread
  std::vector<std::string> commands;  // every command line received (PASS masked)
  int sessions = 0;

  void Arm() {
    std::lock_guard<std::mutex> lock(mutex);
    ++sessions;
    deleted.clear();
  }
  std::mutex mutex;
  std::vector<int> deleted;  // marked in this session (1-based)
};

class TPop3ScriptTransport final : public ITransport {
public:
  TPop3ScriptTransport(std::shared_ptr<TPop3Script> script, const std::atomic<bool>* cancel)
      : s_(std::move(script)), cancel_(cancel) {}

  TCommResult Connect(const std::string& host, const std::string&, bool, const TTlsOptions&) override {
    host_ = host;
    s_->Arm();
    open_ = true;
    out_.push_back("+OK scripted POP3 ready");
    return TCommResult::Success();
  }
  TCommResult ReadLine(std::string& line, bool* partial) override {
    if (partial) *partial = false;
    while (out_.empty()) {
      if (cancel_ && cancel_->load()) return Close(), TCommResult::Fail(kCommCancelled, "READ", "cancelled");
      if (!stalled_) {
        open_ = false;
        return TCommResult::Fail(kCommClosed, "READ", "connection closed by the server");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    line = out_.front();
    out_.pop_front();
    return TCommResult::Success();
  }
  TCommResult Write(std::string_view bytes) override {
    if (!open_) return TCommResult::Fail(kCommNotConnected, "WRITE", "not connected");
    // One write may carry several commands (pipelining); a connection the
    // script breaks takes no further command.
    std::string_view rest = bytes;
    while (!rest.empty() && open_) {
      const size_t lf = rest.find('\n');
      std::string line(rest.substr(0, lf));
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (!out_.empty()) ++s_->commandsAhead;
      Handle(line);
    }
    return TCommResult::Success();
  }
  TCommResult StartTls(const TTlsOptions&) override { return TCommResult::Fail(kCommTlsNotOffered, "STLS", "no"); }
  bool IsTls() const override { return false; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  void Abort() override { open_ = false; }
  const std::string& Host() const override { return host_; }

private:
  void Handle(const std::string& line) {
    TPop3Script& s = *s_;
    const std::string cmd = line.substr(0, line.find(' '));
    const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    s.commands.push_back(cmd == "PASS" ? "PASS ****" : line);
    const int n = arg.empty() ? 0 : std::atoi(arg.c_str());
    auto valid = [&] { return n >= 1 && n <= static_cast<int>(s.mailbox.size()); };
    if (cmd == "USER") {
      out_.push_back("+OK");
    } else if (cmd == "PASS") {
      out_.push_back(arg == s.password ? "+OK logged in" : "-ERR [AUTH] Authentication failed.");
    } else if (cmd == "STAT") {
      size_t total = 0;
      for (const auto& m : s.mailbox) total += m.text.size();
      out_.push_back("+OK " + std::to_string(s.mailbox.size()) + " " + std::to_string(total));
    } else if (cmd == "LIST" || cmd == "UIDL") {
      out_.push_back("+OK");
      for (size_t i = 0; i < s.mailbox.size(); ++i)
        if (cmd == "LIST" || !s.mailbox[i].uid.empty())  // an empty uid: the server lists no id for it
          out_.push_back(std::to_string(i + 1) + " " +
                       (cmd == "LIST" ? std::to_string(s.mailbox[i].text.size()) : s.mailbox[i].uid));
      out_.push_back(".");
    } else if (cmd == "RETR" && valid()) {
      if (s.stallInRetr) {
        stalled_ = true;
        return;
      }
      out_.push_back("+OK");
      size_t pos = 0;
      const std::string& text = s.mailbox[n - 1].text;
      while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(pos, end - pos);
        out_.push_back(!l.empty() && l[0] == '.' ? "." + l : l);
        pos = end + 2;
        if (s.dropInRetrOf == n) {
          open_ = false;  // the rest never comes
          return;
        }
      }
      out_.push_back(".");
    } else if (cmd == "DELE" && valid()) {
      if (s.dropAtDeleOf == n) {
        open_ = false;
        return;
      }
      std::lock_guard<std::mutex> lock(s.mutex);
      s.deleted.push_back(n);
      out_.push_back("+OK deleted");
    } else if (cmd == "QUIT") {
      if (s.errOnQuit) {
        out_.push_back("-ERR could not commit");
      } else {
        std::vector<int> dels = s.deleted;
        std::sort(dels.rbegin(), dels.rend());
        for (int d : dels) s.mailbox.erase(s.mailbox.begin() + (d - 1));
        out_.push_back("+OK bye");
      }
      s.deleted.clear();
    } else if (cmd == "CAPA" && s.pipelining) {
      out_.insert(out_.end(), {"+OK", "USER", "UIDL", "PIPELINING", "."});
    } else if (cmd == "NOOP" || cmd == "RSET") {
      out_.push_back("+OK");
    } else {
      out_.push_back("-ERR unknown command");
    }
  }

  std::shared_ptr<TPop3Script> s_;
  const std::atomic<bool>* cancel_;
  std::deque<std::string> out_;
  std::string host_;
  bool open_ = false;
  bool stalled_ = false;
};

// A message with a Message-ID, subject and body.
inline std::string ScriptMail(const std::string& id, const std::string& subject, const std::string& body = "Hello") {
  return "From: sender@example.org\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         "@example.org>\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n\r\n" + body + "\r\n.dotted line\r\n";
}

}  // namespace velmor::test
