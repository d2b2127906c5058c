#include "store/StoreRekey.h"

#include "platform/Files.h"
#include "store/StoreDb.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace velmor {

namespace {

constexpr const char* kMarkerName = "Rekey.pending";
constexpr const char* kNewSuffix = ".rekey";
constexpr auto kRecoveryWait = std::chrono::seconds(10);

struct THandleCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using THandle = std::unique_ptr<sqlite3, THandleCloser>;

[[noreturn]] void FailRaw(sqlite3* db, const std::string& what) {
  throw EStoreError(what + ": " + sqlite3_errmsg(db), "RekeyStore", sqlite3_errcode(db));
}

void ExecRaw(sqlite3* db, const std::string& sql, const std::string& what) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) FailRaw(db, what);
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes path if it exists (a read-only file system refuses even to remove
// what is not there, so the file is looked at first).
void RemoveFile(const std::string& path) {
  if (!FileExists(path)) return;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw EStoreError("cannot remove " + path + ": " + std::strerror(errno), "RekeyStore");
}

std::string MarkerPath(const std::string& dataDir) { return JoinPath(dataDir, kMarkerName); }
std::string NewPath(const std::string& dataDir) { return StoreFilePath(dataDir) + kNewSuffix; }

// Copies the whole file behind `db` into newPath, keyed with newKey, keeping
// the schema version.
void ExportFile(sqlite3* db, const std::string& newPath, const std::string& newKey) {
  ExecRaw(db, "PRAGMA wal_checkpoint(TRUNCATE)", "cannot checkpoint the store");
  int version = 0;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK) FailRaw(db, "cannot read");
    if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  RemoveFile(newPath);
  RemoveFile(newPath + "-journal");
  CreatePrivateFile(newPath);
  sqlite3_stmt* attach = nullptr;
  if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS rekeyed KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
    FailRaw(db, "cannot prepare the export");
  sqlite3_bind_text(attach, 1, newPath.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(attach, 2, newKey.data(), static_cast<int>(newKey.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(attach);
  sqlite3_finalize(attach);
  if (rc != SQLITE_DONE) FailRaw(db, "cannot create the re-keyed file");
  try {
    ExecRaw(db, "SELECT sqlcipher_export('rekeyed')", "cannot copy the store");
    ExecRaw(db, "PRAGMA rekeyed.user_version=" + std::to_string(version), "cannot copy the store");
  } catch (...) {
    sqlite3_exec(db, "DETACH DATABASE rekeyed", nullptr, nullptr, nullptr);
    throw;
  }
  ExecRaw(db, "DETACH DATABASE rekeyed", "cannot close the re-keyed file");
}

// Puts the complete new file in place of the old one, then drops the marker.
// The caller holds the store's lock exclusively.
void RollForward(const std::string& dataDir, const std::function<void(TRekeyStep)>& hook) {
  const std::string path = StoreFilePath(dataDir);
  const std::string fresh = NewPath(dataDir);
  if (FileExists(fresh)) {  // else renamed before the interruption
    // The old file's journal belongs to the old key: it must not be replayed
    // into the new file. It was checkpointed empty before the export.
    RemoveFile(path + "-wal");
    RemoveFile(path + "-shm");
    if (::rename(fresh.c_str(), path.c_str()) != 0)
      throw EStoreError("cannot replace " + path + ": " + std::strerror(errno), "RekeyStore");
    SyncDirectory(dataDir);
    if (hook) hook(TRekeyStep::Swapped);
  }
  RemoveFile(MarkerPath(dataDir));
  SyncDirectory(dataDir);
}

// Removes what an export cut short left behind. Safe under a shared lock:
// no change can run while one is held.
void RollBack(const std::string& dataDir) {
  RemoveFile(NewPath(dataDir));
  RemoveFile(NewPath(dataDir) + "-journal");
}

// The exclusive lock, with any interrupted change finished or undone; nullptr
// when another connection holds the store. The lock is taken again after a
// roll-forward since it was on the file replaced.
std::unique_ptr<TStoreFileLock> TryLockRecovered(const std::string& dataDir) {
  for (;;) {
    std::unique_ptr<TStoreFileLock> lock = TStoreFileLock::TryExclusive(StoreFilePath(dataDir));
    if (!lock) return nullptr;
    if (!FileExists(MarkerPath(dataDir))) {
      RollBack(dataDir);
      return lock;
    }
    RollForward(dataDir, {});
  }
}

}  // namespace

void RecoverInterruptedRekey(const std::string& dataDir) {
  if (!TryLockRecovered(dataDir))
    throw EVelmor(kStoreInUseText, "Another program has the store open.", "RecoverInterruptedRekey", "Store");
}

std::unique_ptr<TStoreFileLock> LockStoreExclusive(const std::string& dataDir) {
  std::unique_ptr<TStoreFileLock> lock = TryLockRecovered(dataDir);
  if (!lock) throw EVelmor(kStoreInUseText, "Another program has the store open.", "LockStoreExclusive", "Store");
  return lock;
}

std::unique_ptr<TStoreFileLock> LockStoreForUse(const std::string& dataDir, bool readOnly) {
  const auto deadline = std::chrono::steady_clock::now() + kRecoveryWait;
  for (;;) {
    std::unique_ptr<TStoreFileLock> shared = TStoreFileLock::Shared(StoreFilePath(dataDir));
    if (!FileExists(MarkerPath(dataDir))) {
      if (!readOnly) RollBack(dataDir);
      return shared;
    }
    if (readOnly)
      throw EStoreError("A password change of the store was interrupted and must be finished, but the store is "
                        "read-only",
                        "OpenStore");
    // Finishing needs the store to itself. Another program that opens it at
    // the same time may be finishing it: wait for that, then look again.
    shared.reset();
    if (TryLockRecovered(dataDir)) continue;
    if (std::chrono::steady_clock::now() > deadline)
      throw EVelmor(kStoreInUseText, "An interrupted password change cannot be finished while the store is open.",
                    "OpenStore", "Store");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RekeyStore(const std::string& dataDir, IStoreKeyProvider& current, const std::string& newKey,
                const std::function<void(TRekeyStep)>& testHook) {
  const std::string path = StoreFilePath(dataDir);
  if (!FileExists(path)) throw EStoreError(std::string("The store has no ") + kStoreFileName, "RekeyStore");
  if (StoreIsReadOnly(dataDir)) throw EStoreError(kStoreReadOnlyText, "RekeyStore");
  std::unique_ptr<TStoreFileLock> lock = TryLockRecovered(dataDir);
  if (!lock) throw EVelmor(kStoreInUseText, "Another program has the store open.", "RekeyStore", "Store");
  TStoreKeyRing ring(current);
  {
    // Opened first so a wrong key changes nothing.
    THandle handle(OpenKeyedStoreFile(path, ring));
    try {
      ExportFile(handle.get(), NewPath(dataDir), newKey);
    } catch (...) {
      handle.reset();
      RollBack(dataDir);
      throw;
    }
    // Closing the last connection checkpoints the file and removes its -wal.
  }
  if (testHook) testHook(TRekeyStep::Exported);
  WriteWholeFileAtomic(MarkerPath(dataDir), "re-keyed file complete\n", 0600);
  SyncDirectory(dataDir);
  if (testHook) testHook(TRekeyStep::Committed);
  RollForward(dataDir, testHook);
}

}  // namespace velmor
