/*
 * Hands out shared and exclusive flock holds on the store file, with one descriptor per file per
 * process. A map keyed by device and inode finds the live entry for a file. Each TStoreFileLock
 * owns its entry through a shared_ptr, and the last one to go closes the descriptor. Shared reuses
 * a shared entry or takes a new flock, retrying for up to kSharedWait while an exclusive hold is
 * in the way; TryExclusive gives up at once when the file is held.
 */
#include "store/StoreLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace velmor {

const char* const kStoreInUseText = "The store is in use by another program; close it and try again";

namespace {

// About ten seconds of waiting in 20 ms pauses, roughly 500 tries.
constexpr auto kSharedWait = std::chrono::seconds(10);
constexpr auto kRetryPause = std::chrono::milliseconds(20);

using TFileId = std::pair<dev_t, ino_t>;

}  // namespace

struct TStoreFileLock::TEntry {
  TFileId id;
  int fd = -1;
  TMode mode = TMode::Shared;
  ~TEntry();
};

namespace {

// The process's holds, by file. The entries are owned by the locks handed
// out; the map only finds them.
// Recursive: a hold may end (and its entry go) while the map is being read.
std::recursive_mutex gMutex;
// Weak pointers: the map never keeps a hold alive, so an entry lives only as long as some lock
// owns it.
std::map<TFileId, std::weak_ptr<TStoreFileLock::TEntry>>& Holds() {
  static std::map<TFileId, std::weak_ptr<TStoreFileLock::TEntry>> holds;
  return holds;
}

[[noreturn]] void FailErrno(const std::string& what, const std::string& path) {
  throw EStoreError(what + " " + path + ": " + std::strerror(errno), "LockStore", 0);
}

// A missing file raises "The store has no" error; any other stat failure raises with the errno
// text.
bool CurrentId(const std::string& path, TFileId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) throw EStoreError("The store has no " + path, "LockStore");
    FailErrno("cannot read", path);
  }
  id = {st.st_dev, st.st_ino};
  return true;
}

enum class TTry { Locked, Busy, Moved };

// Opens path and locks it with op (LOCK_NB added). On success fd holds the
// lock on the file path names now.
TTry TryLock(const std::string& path, int op, int& fd, TFileId& id) {
  // With O_CLOEXEC, a program started through exec does not inherit the descriptor or its lock.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file that vanished between stat and open counts as Moved, so the caller looks again.
    if (errno == ENOENT) return TTry::Moved;
    FailErrno("cannot open", path);
  }
  if (::flock(fd, op | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    fd = -1;
    // EINTR is treated like a conflicting holder, so the caller's retry covers it.
    if (err == EWOULDBLOCK || err == EINTR) return TTry::Busy;
    errno = err;
    FailErrno("cannot lock", path);
  }
  // Compares the locked descriptor's inode with what the path names now; after a rename over the
  // file, the lock is dropped and Moved is returned.
  struct stat held {};
  ::fstat(fd, &held);
  TFileId now{};
  CurrentId(path, now);
  if (now != TFileId{held.st_dev, held.st_ino}) {
    ::close(fd);
    fd = -1;
    return TTry::Moved;
  }
  id = now;
  return TTry::Locked;
}

}  // namespace

// Erases only an expired slot, because a new entry for the same file may already sit there. gMutex
// is recursive because the last owner may drop an entry while Shared holds it.
TStoreFileLock::TEntry::~TEntry() {
  std::lock_guard lock(gMutex);
  auto it = Holds().find(id);
  if (it != Holds().end() && it->second.expired()) Holds().erase(it);
  if (fd >= 0) ::close(fd);  // drops the flock
}

std::unique_ptr<TStoreFileLock> TStoreFileLock::Shared(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kSharedWait;
  for (;;) {
    {
      std::lock_guard lock(gMutex);
      TFileId id{};
      CurrentId(path, id);
      auto it = Holds().find(id);
      std::shared_ptr<TEntry> held = it == Holds().end() ? nullptr : it->second.lock();
      // Shares the existing shared entry and its descriptor; no new flock is taken.
      if (held && held->mode == TMode::Shared) return std::unique_ptr<TStoreFileLock>(new TStoreFileLock(held));
      if (!held) {
        int fd = -1;
        TTry r = TryLock(path, LOCK_SH, fd, id);
        if (r == TTry::Locked) {
          auto entry = std::make_shared<TEntry>();
          entry->id = id;
          entry->fd = fd;
          Holds()[id] = entry;
          return std::unique_ptr<TStoreFileLock>(new TStoreFileLock(entry));
        }
        // Moved retries at once, without a pause. Busy, or an exclusive hold in this process,
        // falls through to the wait.
        if (r == TTry::Moved) continue;
      }
    }
    // A key change holds the file: wait for it to finish.
    if (std::chrono::steady_clock::now() > deadline)
      throw EStoreError("The store's password is being changed by another program; try again later", "LockStore");
    std::this_thread::sleep_for(kRetryPause);
  }
}

std::unique_ptr<TStoreFileLock> TStoreFileLock::TryExclusive(const std::string& path) {
  std::lock_guard lock(gMutex);
  // gMutex is held for the whole loop, so no shared hold in this process can appear meanwhile.
  for (int attempt = 0;; ++attempt) {
    TFileId id{};
    CurrentId(path, id);
    auto it = Holds().find(id);
    // Any live entry in this process, shared or exclusive, means the file is in use.
    if (it != Holds().end() && !it->second.expired()) return nullptr;
    int fd = -1;
    TTry r = TryLock(path, LOCK_EX, fd, id);
    if (r == TTry::Busy) return nullptr;
    if (r == TTry::Moved) {
      // Only Moved results count; after 51 replacements the call gives up.
      if (attempt < 50) continue;
      throw EStoreError("The store file keeps being replaced: " + path, "LockStore");
    }
    auto entry = std::make_shared<TEntry>();
    entry->id = id;
    entry->fd = fd;
    entry->mode = TMode::Exclusive;
    Holds()[id] = entry;
    return std::unique_ptr<TStoreFileLock>(new TStoreFileLock(entry));
  }
}

std::unique_ptr<TStoreFileLock> TStoreFileLock::Exclusive(const std::string& path) {
  std::unique_ptr<TStoreFileLock> lock = TryExclusive(path);
  if (!lock) throw EVelmor(kStoreInUseText, "Another program has the store open.", "LockStore", "Store");
  return lock;
}

TStoreFileLock::~TStoreFileLock() = default;

// Reports the entry's mode, so a lock sharing another connection's entry reports Shared.
TStoreFileLock::TMode TStoreFileLock::Mode() const { return entry_->mode; }

}  // namespace velmor
