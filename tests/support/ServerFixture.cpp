/*
 * Starts the test mail servers at most once per process and shares them with the tests. The first
 * TMailServerUse runs StartOnce through std::call_once: under a per-build file lock it runs the
 * server script, parses the KEY=value lines it prints into the shared TMailServers, and keeps a
 * shared lease flock for the life of the process. A start that fails leaves a reason, which every
 * later use reports instead. Each use then takes an exclusive lock before it gets the servers.
 * TMailServers works on the maildir directly: clearing it, dropping messages into it and polling
 * for delivered mail.
 */
#include "support/ServerFixture.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace velmor::test {

namespace fs = std::filesystem;

namespace {

// The servers' directory: one per build (the test program's path), short
// enough for Dovecot's socket paths.
std::string ServerDir() {
  // The hash of the build directory is masked to 32 bits so it prints as exactly 8 hex digits; the
  // uid keeps users apart.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  size_t h = std::hash<std::string>{}(fs::path(exe).parent_path().string());
  char buf[64];
  std::snprintf(buf, sizeof buf, "/tmp/velmor-srv-%u-%08zx", static_cast<unsigned>(getuid()), h & 0xffffffffu);
  return buf;
}

std::map<std::string, std::string> ParseEnv(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines without '=' are skipped, and a later duplicate key overwrites an earlier one.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string v = line.substr(eq + 1);
    // printf %q of our values quotes nothing we use but the odd character
    std::string plain;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) plain += v[++i];
      else if (v[i] != '\'') plain += v[i];
    }
    out[line.substr(0, eq)] = plain;
  }
  return out;
}

struct TShared {
  std::once_flag once;
  TMailServers servers;
  std::string reason;
  bool ok = false;
  int leaseFd = -1;  // shared flock for the life of the process
};

TShared& Shared() {
  static TShared s;
  return s;
}

void StartOnce() {
  TShared& s = Shared();
  if (getuid() != 0) {
    s.reason = "real-server tests need root (Dovecot and Postfix serve mail as user nobody)";
    return;
  }
  std::string dir = ServerDir();
  std::string script = std::string(VELMOR_SOURCE_DIR) + "/scripts/servers/test-servers.sh";
  // The exclusive lock lets only one process of this build run "up" at a time; the shared lease is
  // taken before this lock is released.
  int startLock = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (startLock < 0 || flock(startLock, LOCK_EX) != 0) {
    s.reason = "cannot lock " + dir + ".lock";
    return;
  }
  auto t0 = std::chrono::steady_clock::now();
  TRunResult r = RunProgram({script, "up", dir});
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.status == 0) {
    s.leaseFd = open((dir + "/lease").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (s.leaseFd >= 0) flock(s.leaseFd, LOCK_SH);
  }
  close(startLock);
  if (r.status != 0) {
    if (r.status == 3)
      s.reason = "test servers unavailable: " + r.err;
    else
      ADD_FAILURE() << "test servers did not start (status " << r.status << "):\n" << r.err;
    s.reason = s.reason.empty() ? "test servers did not start: " + r.err : s.reason;
    return;
  }
  if (secs > 1) std::fprintf(stderr, "[servers] started in %.1f s under %s\n", secs, dir.c_str());
  auto env = ParseEnv(r.out);
  TMailServers& m = s.servers;
  m.dir = dir;
  m.user = env["POP3_USER"];
  m.password = env["POP3_PASS"];
  m.pop3Port = std::atoi(env["POP3_PORT"].c_str());
  m.pop3sPort = std::atoi(env["POP3S_PORT"].c_str());
  m.smtpPort = std::atoi(env["SMTP_PORT"].c_str());
  m.smtpTlsAuthPort = std::atoi(env["SMTP_TLSAUTH_PORT"].c_str());
  m.smtpsPort = std::atoi(env["SMTPS_PORT"].c_str());
  m.smtpHeloPort = std::atoi(env["SMTP_HELO_PORT"].c_str());
  m.caFile = env["POP3_CA"];
  m.maildir = env["POP3_MAILDIR"];
  // env[] yields "" for a missing key, which atoi turns into 0, so a start is only usable with
  // POP3 and SMTP ports and a maildir; the other ports may stay 0.
  s.ok = m.pop3Port && m.smtpPort && !m.maildir.empty();
  if (!s.ok) s.reason = "test servers gave no ports:\n" + r.out;
}

}  // namespace

TMailServerUse::TMailServerUse() {
  TShared& s = Shared();
  std::call_once(s.once, StartOnce);
  if (!s.ok) {
    reason_ = s.reason;
    return;
  }
  // flock blocks until no other holder has this lock, so only one TMailServerUse at a time gets
  // the servers; on failure servers_ stays unset and reason_ says why.
  useLock_ = open((s.servers.dir + "/use.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (useLock_ < 0 || flock(useLock_, LOCK_EX) != 0) {
    reason_ = "cannot lock the test servers";
    return;
  }
  servers_ = &s.servers;
}

TMailServerUse::~TMailServerUse() {
  // Closing the descriptor releases the use lock.
  if (useLock_ >= 0) close(useLock_);
}

void TMailServers::ClearMailbox() const {
  for (const char* sub : {"new", "cur", "tmp"}) {
    std::error_code ec;
    // Errors are ignored through error_code; a missing subdirectory just yields no entries.
    for (const auto& e : fs::directory_iterator(maildir + "/" + sub, ec)) fs::remove(e.path(), ec);
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(maildir, ec))
    if (e.path().filename().string().rfind("dovecot", 0) == 0) fs::remove_all(e.path(), ec);
}

// The stamp is taken once per call and the static serial grows across calls, so names such as
// "<stamp>.Q000005.localhost" sort in the order written. Each file is written under tmp, handed to
// uid and gid 65534, then renamed into new.
void TMailServers::AddMessages(const std::vector<std::string>& messages) const {
  static int serial = 0;
  auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  for (const auto& text : messages) {
    // Dovecot numbers new mail in file-name order: a growing stamp and serial.
    char name[96];
    std::snprintf(name, sizeof name, "%lld.Q%06d.localhost", static_cast<long long>(stamp), serial++);
    std::string tmp = maildir + "/tmp/" + name;
    WriteFile(tmp, text);
    if (chown(tmp.c_str(), 65534, 65534) != 0 || chmod(tmp.c_str(), 0600) != 0)
      ADD_FAILURE() << "cannot hand " << tmp << " to nobody";
    fs::rename(tmp, maildir + "/new/" + name);
  }
}

std::vector<std::string> TMailServers::MailboxFiles() const {
  std::vector<std::string> out;
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir + "/" + sub, ec)) out.push_back(e.path().string());
  }
  // Sorting by file name alone interleaves new and cur into one order.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return fs::path(a).filename() < fs::path(b).filename();
  });
  return out;
}

// Polls every 50 ms. At the deadline it returns whatever is there, which may be fewer than count.
std::vector<std::string> TMailServers::WaitForMessages(size_t count, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::string> files = MailboxFiles();
  while (files.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    files = MailboxFiles();
  }
  std::vector<std::string> texts;
  for (const auto& f : files) texts.push_back(ReadFile(f));
  return texts;
}

}  // namespace velmor::test
