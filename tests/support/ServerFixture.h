// Real Dovecot POP3 and Postfix SMTP servers for the tests of tests/comm.
//
// How to use:
//   TEST(MyTest, Fetches) {
//     VELMOR_USE_MAIL_SERVERS(servers);      // skips when not root or no servers
//     servers.ClearMailbox();
//     servers.AddMessages({"Subject: a\r\n\r\nbody\r\n"});
//     ... connect to servers.Host():servers.pop3Port, servers.user, servers.password
//   }
// The macro declares `servers` (const TMailServers&) and holds, for the rest
// of the test, an exclusive lock that keeps every other test process of this
// build away from the servers (ctest -j runs test processes in parallel, and
// they share the one mailbox). Tests needing no server take no lock.
//
// The servers are started once per build directory, by the first test process
// that asks (scripts/servers/test-servers.sh, under /tmp/velmor-srv-*), reused
// by every later process, and stopped by a watcher 30 s after the last test
// process using them ended. Start-up takes about 5 s on an idle machine.
//
// Postfix delivers every accepted message (any recipient except
// refused@localhost, which gets 550) into the Maildir that Dovecot serves for
// `user`; delivery is asynchronous: WaitForMessages polls.
//
// TLS: a test CA (caFile) signed a certificate for the name "localhost" only:
// connect to TlsHost() ("localhost") with caFile to pass the checks, to
// Host() ("127.0.0.1") to meet a name mismatch, or without caFile (the system
// store) to meet an untrusted certificate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

struct TMailServers {
  std::string dir;
  std::string user, password;
  int pop3Port = 0;         // USER/PASS, APOP, STLS
  int pop3sPort = 0;        // implicit TLS
  int smtpPort = 0;         // STARTTLS offered; AUTH CRAM-MD5 / LOGIN / PLAIN also before TLS
  int smtpTlsAuthPort = 0;  // AUTH only after STARTTLS
  int smtpsPort = 0;        // implicit TLS
  int smtpHeloPort = 0;     // EHLO with an invalid host name (an address) answered 501
  std::string caFile;       // PEM of the test CA
  std::string maildir;      // the Maildir Dovecot serves and Postfix delivers into

  static std::string Host() { return "127.0.0.1"; }
  static std::string TlsHost() { return "localhost"; }

  // Empties the mailbox. Dovecot forgets the old UIDs with it.
  void ClearMailbox() const;
  // Puts messages (the raw text, CR LF or LF) into the mailbox, numbered in
  // the order given after any already there.
  void AddMessages(const std::vector<std::string>& messages) const;
  // The file names in new/ and cur/, sorted.
  std::vector<std::string> MailboxFiles() const;
  // Waits up to timeoutMs until the mailbox holds at least count messages;
  // returns their texts (sorted by file name).
  std::vector<std::string> WaitForMessages(size_t count, int timeoutMs = 20000) const;
};

// Holds the servers for one test; see the comment at the top.
class TMailServerUse {
public:
  TMailServerUse();
  ~TMailServerUse();
  TMailServerUse(const TMailServerUse&) = delete;
  TMailServerUse& operator=(const TMailServerUse&) = delete;
  // Null when the servers are unavailable; SkipReason() then says why.
  const TMailServers* Servers() const { return servers_; }
  const std::string& SkipReason() const { return reason_; }

private:
  const TMailServers* servers_ = nullptr;
  std::string reason_;
  int useLock_ = -1;
};

#define VELMOR_USE_MAIL_SERVERS(name)                                             \
  ::velmor::test::TMailServerUse name##_use_;                                     \
  if (!name##_use_.Servers()) GTEST_SKIP() << name##_use_.SkipReason();          \
  const ::velmor::test::TMailServers& name = *name##_use_.Servers()

}  // namespace velmor::test
