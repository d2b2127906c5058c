#include "store/StoreRekey.h"

#include "platform/Files.h"
#include "store/StoreDb.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace velmor {

namespace {

constexpr const char* kMarkerName = "Rekey.pending";
constexpr const char* kNewSuffix = ".rekey";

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

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw EStoreError("cannot remove " + path + ": " + std::strerror(errno), "RekeyStore");
}

// Copies the whole file behind `db` (its main database) into newPath, keyed
// with newKey, keeping the schema version.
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

// Puts every complete new file in place of its old file, then drops the marker.
void RollForward(const std::string& dataDir, const std::function<void(TRekeyStep)>& hook) {
  for (TStoreFile f : kAllStoreFiles) {
    std::string path = JoinPath(dataDir, StoreFileName(f));
    std::string fresh = path + kNewSuffix;
    if (!FileExists(fresh)) continue;  // renamed before the interruption
    // The old file's journal belongs to the old key: it must not be replayed
    // into the new file. It was checkpointed empty before the export.
    RemoveFile(path + "-wal");
    RemoveFile(path + "-shm");
    if (::rename(fresh.c_str(), path.c_str()) != 0)
      throw EStoreError("cannot replace " + path + ": " + std::strerror(errno), "RekeyStore");
    SyncDirectory(dataDir);
    if (hook) hook(TRekeyStep::Swapped);
  }
  RemoveFile(JoinPath(dataDir, kMarkerName));
  SyncDirectory(dataDir);
}

void RollBack(const std::string& dataDir) {
  for (TStoreFile f : kAllStoreFiles) {
    std::string fresh = JoinPath(dataDir, StoreFileName(f)) + kNewSuffix;
    RemoveFile(fresh);
    RemoveFile(fresh + "-journal");
  }
}

}  // namespace

void RecoverInterruptedRekey(const std::string& dataDir) {
  if (FileExists(JoinPath(dataDir, kMarkerName)))
    RollForward(dataDir, {});
  else
    RollBack(dataDir);
}

void RekeyStore(const std::string& dataDir, IStoreKeyProvider& current, const std::string& newKey,
                const std::function<void(TRekeyStep)>& testHook) {
  RecoverInterruptedRekey(dataDir);
  TStoreKeyRing ring(current);
  {
    // Open all three first so a wrong key for any file changes nothing.
    std::vector<THandle> handles;
    for (TStoreFile f : kAllStoreFiles) {
      std::string path = JoinPath(dataDir, StoreFileName(f));
      if (!FileExists(path)) throw EStoreError(std::string("The store has no ") + StoreFileName(f), "RekeyStore");
      handles.emplace_back(OpenKeyedStoreFile(path, ring));
    }
    try {
      for (TStoreFile f : kAllStoreFiles) {
        std::string path = JoinPath(dataDir, StoreFileName(f));
        ExportFile(handles[static_cast<size_t>(f)].get(), path + kNewSuffix, newKey);
      }
    } catch (...) {
      handles.clear();
      RollBack(dataDir);
      throw;
    }
    // Closing the last connection checkpoints each file and removes its -wal.
  }
  if (testHook) testHook(TRekeyStep::Exported);
  WriteWholeFileAtomic(JoinPath(dataDir, kMarkerName), "re-keyed files complete\n", 0600);
  SyncDirectory(dataDir);
  if (testHook) testHook(TRekeyStep::Committed);
  RollForward(dataDir, testHook);
}

}  // namespace velmor
