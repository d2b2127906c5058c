// Tools for the tests that hurt the store from outside: velmorctl children
// killed part-way, small file systems that fill up, read-only mounts, and the
// checks that the store is still whole afterwards.
#pragma once

#include "store/FolderCounters.h"
#include "store/StoreDb.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace velmor::test {

// An mbox of `count` messages, each with one attachment of attachmentBytes.
std::string MakeMboxWithAttachments(int count, size_t attachmentBytes);

// The keys first..first+count-1 as "a,b,c" for velmorctl.
std::string KeyList(int64_t first, int count);

// A velmorctl child running in the background; stdout and stderr go to files.
struct TChild {
  pid_t pid = -1;
  std::string outPath, errPath;
  // Resource limit on the size of files the child writes (0: none); the
  // child then gets EFBIG instead of SIGXFSZ.
  static TChild Start(const std::vector<std::string>& args, const std::string& logDir, long fileSizeLimit = 0);
  // Waits for the end; returns the exit status, or 128 + signal.
  int Wait();
  void Kill();  // SIGKILL
  std::string Out() const { return ReadFile(outPath); }
  std::string Err() const { return ReadFile(errPath); }
};

// A tmpfs mounted on a fresh directory, unmounted on destruction. Ok() is
// false when mounting is not permitted (not root, no mount namespace).
class TTmpfs {
public:
  explicit TTmpfs(const std::string& dir, const std::string& size);
  ~TTmpfs();
  TTmpfs(const TTmpfs&) = delete;
  TTmpfs& operator=(const TTmpfs&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Path() const { return dir_; }
  bool Remount(const std::string& options);  // e.g. "ro", "rw,size=64m"

private:
  std::string dir_;
  bool ok_ = false;
};

#define VELMOR_REQUIRE_TMPFS(fs)                                                                          \
  do {                                                                                                    \
    if (!(fs).Ok())                                                                                       \
      GTEST_SKIP() << "mounting a tmpfs is not permitted here (needs root): the full-disk and read-only " \
                      "cases cannot run";                                                                 \
  } while (0)

// Mail flagged with attachments that has no attachment row.
int64_t MailLackingAttachments(TStoreDb& db);
// Mail records in folder.
int64_t MailCount(TStoreDb& db, int64_t folder);

// Opens the store of dir without a password and checks that it is whole:
// every mail flagged with attachments has them, and the folder counters
// equal a recount.
void ExpectStoreConsistent(const std::string& dir);

// The "N stored" count a velmorctl import printed, or -1.
int64_t ReportedStored(const std::string& out);

}  // namespace velmor::test
