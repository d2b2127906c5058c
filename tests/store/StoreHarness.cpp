/*
 * Builds what the store tests feed in, runs velmorctl in the background, and checks the store
 * afterwards. MakeMboxWithAttachments and KeyList produce mbox text and comma-separated key lists
 * for velmorctl arguments. TChild::Start forks and execs velmorctl with stdout and stderr sent to
 * per-child files; Kill only sends SIGKILL, so Wait must follow to reap the child and read its
 * status. TTmpfs mounts a size-limited tmpfs that Remount can make read-only or resize, so writes
 * can be made to fail. The count helpers and ExpectStoreConsistent query the store through its own
 * connection, and ReportedStored reads an import's summary line.
 */
#include "StoreHarness.h"

#include "store/TextIndex.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

std::string MakeMboxWithAttachments(int count, size_t attachmentBytes) {
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "From sender" + n + "@example.org Mon Jan  1 00:00:00 2024\n";
    out += "From: Sender " + n + " <sender" + n + "@example.org>\nTo: me@example.org\n";
    out += "Subject: Message " + n + "\nMessage-ID: <m" + n + "@example.org>\n";
    out += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b" + n + "\"\n\n";
    out += "--b" + n + "\nContent-Type: text/plain\n\nBody " + n + "\n";
    out += "--b" + n + "\nContent-Type: application/octet-stream\n";
    out += "Content-Disposition: attachment; filename=\"a" + n + ".bin\"\nContent-Transfer-Encoding: base64\n\n";
    // Base64 length for attachmentBytes, rounded up to whole groups of three bytes: 500 bytes
    // gives 502 / 3 = 167 groups, which is 668 characters.
    const size_t chars = (attachmentBytes + 2) / 3 * 4;
    for (size_t c = 0; c < chars; ++c) {
      // Because 7 and 64 share no factor, the step visits all 64 alphabet characters before
      // repeating, and adding i shifts the sequence so each message's attachment differs (message
      // 0, c = 10: 70 % 64 = 6).
      out += kB64[(c * 7 + static_cast<size_t>(i)) % 64];
      // A line break after every 76th character keeps body lines short.
      if (c % 76 == 75) out += '\n';
    }
    out += "\n--b" + n + "--\n\n";
  }
  return out;
}

std::string KeyList(int64_t first, int count) {
  std::string out;
  // KeyList(11, 3) gives "11,12,13"; a count of 0 gives an empty string.
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(first + i);
  return out;
}

TChild TChild::Start(const std::vector<std::string>& args, const std::string& logDir, long fileSizeLimit) {
  // The counter persists across calls, so each child started in this process gets its own .out and
  // .err files.
  static int serial = 0;
  TChild c;
  c.outPath = logDir + "/child" + std::to_string(++serial) + ".out";
  c.errPath = c.outPath + ".err";
  std::vector<std::string> argv{VELMORCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // The pointers point into argv's strings, which stay alive in the child up to execv.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  c.pid = ::fork();
  if (c.pid == 0) {
    // The files are opened after fork, so only the child's stdout and stderr are redirected, and
    // O_TRUNC clears anything left from an earlier run.
    int out = ::open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (fileSizeLimit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: writes fail with EFBIG
      rlimit lim{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  return c;
}

int TChild::Wait() {
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the status read below belongs to the child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  // A normal exit returns its code; a child killed by SIGKILL (9) returns 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TChild::Kill() { ::kill(pid, SIGKILL); }

TTmpfs::TTmpfs(const std::string& dir, const std::string& size) : dir_(dir) {
  ::mkdir(dir_.c_str(), 0700);
  // When mounting fails, ok_ stays false, so the destructor does not unmount and
  // VELMOR_REQUIRE_TMPFS skips the test.
  ok_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
}

TTmpfs::~TTmpfs() {
  // A lazy detach unmounts even while files on the tmpfs are still open.
  if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
}

bool TTmpfs::Remount(const std::string& options) {
  unsigned long flags = MS_REMOUNT;
  std::string data;
  // Options starting with "ro" add MS_RDONLY; any other options leave the mount read-write.
  if (options.rfind("ro", 0) == 0) flags |= MS_RDONLY;
  size_t comma = options.find(',');
  // Only the text after the first comma becomes mount data: "rw,size=64m" passes "size=64m", and
  // "ro" passes no data at all.
  if (comma != std::string::npos) data = options.substr(comma + 1);
  return ::mount("tmpfs", dir_.c_str(), "tmpfs", flags, data.empty() ? nullptr : data.c_str()) == 0;
}

int64_t MailLackingAttachments(TStoreDb& db) {
  TStoreStatement st(db,
                     "SELECT count(*) FROM main.Mail m WHERE m.RecType = 0 AND (m.Flags & 8) <> 0 AND NOT EXISTS "
                     "(SELECT 1 FROM main.Attachments a WHERE a.RecType = 0 AND a.MsgKey = m.RecKey)");
  // Counts RecType 0 mail rows that have bit 8 of Flags set and no RecType 0 attachment row whose
  // MsgKey is the mail's RecKey; -1 if the query returns no row.
  return st.Step() ? st.Int(0) : -1;
}

int64_t MailCount(TStoreDb& db, int64_t folder) {
  TStoreStatement st(db, "SELECT count(*) FROM main.Mail WHERE RecType = 0 AND Folder = ?1");
  st.Bind(1, folder);
  return st.Step() ? st.Int(0) : -1;
}

void ExpectStoreConsistent(const std::string& dir) {
  // The store is opened with the empty-password key, so a store re-keyed to another password
  // cannot be checked here.
  TFixedKeyProvider keys(MakeStoreKey(""));
  TStoreDb db(dir, keys);
  EXPECT_EQ(MailLackingAttachments(db), 0);
  EXPECT_EQ(StoredFolderCounters(db), CountFolderUnread(db));
  // The text index, where there is one, agrees with the mail that is there.
  if (TextIndexPresent(db)) EXPECT_NO_THROW(CheckTextIndex(db));
}

int64_t ReportedStored(const std::string& out) {
  std::smatch m;
  static const std::regex kStored("([0-9]+) messages found, ([0-9]+) stored");
  if (!std::regex_search(out, m, kStored)) return -1;
  // Returns the second number: "300 messages found, 287 stored" gives 287; output without this
  // line gives -1.
  return std::stoll(m[2].str());
}

}  // namespace velmor::test
