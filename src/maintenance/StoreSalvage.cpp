#include "maintenance/StoreSalvage.h"

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "store/StoreSchema.h"
#include "store/TextIndex.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

constexpr const char* kFreshDirName = "Mail.dat.salvage";
constexpr const char* kBackupPrefix = "Mail.dat.damaged-";
// How far past the last key known the copy keeps stepping over damage when
// the table's highest key cannot be read.
constexpr int64_t kBlindStretch = 100000;

[[noreturn]] void FailErrno(const std::string& what, const std::string& path) {
  throw EStoreError(what + " " + path + ": " + std::strerror(errno), "SalvageStore");
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void RemoveIfThere(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) FailErrno("cannot remove", path);
}

// Removes what an earlier salvage cut short left behind.
void RemoveFreshDir(const std::string& dir) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveIfThere(JoinPath(dir, kStoreFileName) + suffix);
  for (const char* name : {"Rekey.pending"}) RemoveIfThere(JoinPath(dir, name));
  if (::rmdir(dir.c_str()) != 0 && errno != ENOENT) FailErrno("cannot remove", dir);
}

// A copy of path with mode 0600 (the backup of the damaged file's journal).
void CopyPrivate(const std::string& from, const std::string& to) {
  std::string data;
  if (!ReadWholeFile(from, data)) FailErrno("cannot read", from);
  WriteWholeFileAtomic(to, data, 0600);
}

// A file name for the backup that is not taken yet.
std::string BackupPath(const std::string& dataDir) {
  const TDateParts p = DecodeDateTime(Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  std::string base = JoinPath(dataDir, std::string(kBackupPrefix) + stamp);
  std::string path = base;
  for (int n = 2; FileExists(path); ++n) path = base + "-" + std::to_string(n);
  return path;
}

// A single value, or nullopt when reading it fails (damage).
std::optional<int64_t> TryInt(TStoreDb& db, const std::string& sql, const char* bound = nullptr) {
  try {
    TStoreStatement st(db, sql);
    if (bound) st.BindText(1, bound);
    if (st.TryStep() != SQLITE_ROW || st.IsNull(0)) return std::nullopt;
    return st.Int(0);
  } catch (const EStoreError&) {
    return std::nullopt;
  }
}

std::vector<std::string> ColumnNames(TStoreDb& db, TStoreFile f) {
  std::vector<std::string> out;
  TStoreStatement st(db, std::string("PRAGMA main.table_info(") + StoreTableName(f) + ")");
  while (st.Step()) out.push_back(st.Text(1));
  return out;
}

struct TCopyStats {
  int64_t kept = 0, spots = 0, highest = 0;
};

// Copies the readable rows of one table, by rowid, stepping over damage.
TCopyStats CopyTable(TStoreDb& from, TStoreDb& to, TStoreFile f, const std::function<void(int)>& progress) {
  TCopyStats stats;
  if (!from.TableExists(f)) return stats;
  // The columns both files know (an older layout may lack some), without the
  // key column, which is the rowid.
  std::set<std::string> target;
  for (const std::string& c : ColumnNames(to, f)) target.insert(c);
  std::vector<std::string> columns;
  for (const std::string& c : ColumnNames(from, f))
    if (c != "RecKey" && target.count(c)) columns.push_back(c);
  std::string list = "rowid", params = "?1";
  for (size_t i = 0; i < columns.size(); ++i) {
    list += ", " + columns[i];
    params += ", ?" + std::to_string(i + 2);
  }
  // Identifiers are the store's own column names, read from its schema and
  // matched against the program's layout.
  const std::string table = StoreTableName(f);
  TStoreStatement read(from, "SELECT " + list + " FROM main." + table + " WHERE rowid >= ?1 ORDER BY rowid");
  TStoreStatement write(to, "INSERT OR IGNORE INTO main." + table + " (" + list + ") VALUES (" + params + ")");

  const int64_t first = TryInt(from, "SELECT min(rowid) FROM main." + table).value_or(1);
  std::optional<int64_t> last = TryInt(from, "SELECT max(rowid) FROM main." + table);
  if (auto seq = TryInt(from, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1", table.c_str()))
    last = std::max(last.value_or(0), *seq);
  const bool blind = !last;
  int64_t next = std::min<int64_t>(first, 1);
  int lastPercent = -1;
  auto report = [&](int64_t at) {
    if (!last) return;
    const int64_t span = std::max<int64_t>(1, *last - first);
    const int percent = static_cast<int>(std::clamp<int64_t>(100 * (at - first) / span, 0, 100));
    if (percent != lastPercent) progress(lastPercent = percent);
  };
  for (;;) {
    read.Reset();
    read.Bind(1, next);
    int rc;
    while ((rc = read.TryStep()) == SQLITE_ROW) {
      write.Reset();
      for (int c = 0; c <= static_cast<int>(columns.size()); ++c) {
        switch (read.Type(c)) {
          case SQLITE_INTEGER: write.Bind(c + 1, read.Int(c)); break;
          case SQLITE_FLOAT: write.Bind(c + 1, read.Real(c)); break;
          case SQLITE_TEXT: write.BindText(c + 1, read.Text(c)); break;
          case SQLITE_BLOB: write.BindBlob(c + 1, read.Blob(c)); break;
          default: write.BindNull(c + 1); break;
        }
      }
      write.Step();
      if (to.Changes() > 0) ++stats.kept;
      stats.highest = std::max(stats.highest, read.Int(0));
      next = read.Int(0) + 1;
      report(next);
    }
    if (rc == SQLITE_DONE) break;
    // The page that holds the row at `next` (or the next one after it)
    // cannot be read: step past it one key at a time.
    ++stats.spots;
    const int64_t limit = blind ? stats.highest + kBlindStretch : *last;
    if (next > limit) break;
    ++next;
    report(next);
  }
  read.Reset();
  return stats;
}

}  // namespace

TIntegrityReport CheckIntegrity(TStoreDb& db) {
  TIntegrityReport report;
  try {
    TStoreStatement st(db, "PRAGMA main.integrity_check");
    int rc;
    while ((rc = st.TryStep()) == SQLITE_ROW) {
      const std::string line = st.Text(0);
      if (line != "ok") report.Problems.push_back(line);
    }
    if (rc != SQLITE_DONE) report.Problems.push_back(sqlite3_errstr(rc));
  } catch (const EStoreError& e) {
    report.Problems.push_back(e.what());
  }
  report.Ok = report.Problems.empty();
  return report;
}

TSalvageResult SalvageStore(TRepairContext& context, const std::function<void(int table, int percent)>& progress) {
  const std::string dataDir = context.DataDir();
  const std::string path = StoreFilePath(dataDir);
  const std::string freshDir = JoinPath(dataDir, kFreshDirName);
  const std::string freshPath = StoreFilePath(freshDir);
  TSalvageResult result;
  RemoveFreshDir(freshDir);
  TFixedKeyProvider key(context.Key());
  CreateStoreTables(freshDir, key);
  {
    std::unique_ptr<TStoreDb> from = context.OpenSource();
    TFixedKeyProvider freshKey(context.Key());
    TStoreDb to(freshDir, freshKey);
    TStoreTransaction t(to);
    // The text index is not copied (its pages may be what is damaged): it
    // is built again from the rescued rows at the end.
    for (int i = 0; i < kStoreFileCount; ++i) {
      TCopyStats s = CopyTable(*from, to, kAllStoreFiles[i], [&](int percent) { progress(i, percent); });
      result.RowsKept += s.kept;
      result.DamagedSpots += s.spots;
      if (kAllStoreFiles[i] != TStoreFile::Attachments) {
        // Keys are never given twice: the counter stays at least where it was.
        const std::string table = StoreTableName(kAllStoreFiles[i]);
        const int64_t seq = std::max(
            {s.highest, TryInt(*from, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1", table.c_str()).value_or(0),
             kLastReservedKey});
        TStoreStatement setSeq(to, "UPDATE main.sqlite_sequence SET seq = ?1 WHERE name = ?2");
        setSeq.Bind(1, seq).BindText(2, table).Step();
      }
      progress(i, 100);
    }
    if (auto version = TryInt(*from, "PRAGMA main.user_version")) to.SetUserVersion(TStoreFile::Support, static_cast<int>(*version));
    BuildTextIndex(to);
    t.Commit();
    to.Exec("PRAGMA main.wal_checkpoint(TRUNCATE)");
    const TIntegrityReport check = CheckIntegrity(to);
    if (!check.Ok) throw EStoreError("The salvaged copy of the store is not sound: " + check.Problems.front(), "SalvageStore");
  }
  // The fresh file is complete and closed. Hold it before it takes the
  // store's name, so no other program opens it in between.
  std::unique_ptr<TStoreFileLock> freshHold = TStoreFileLock::Exclusive(freshPath);

  result.BackupPath = BackupPath(dataDir);
  if (::link(path.c_str(), result.BackupPath.c_str()) != 0) FailErrno("cannot keep the damaged file as", result.BackupPath);
  ::chmod(result.BackupPath.c_str(), 0600);
  struct stat wal {};
  if (::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0) CopyPrivate(path + "-wal", result.BackupPath + "-wal");
  SyncDirectory(dataDir);
  // The damaged file's journal must not be replayed into the new file.
  RemoveIfThere(path + "-wal");
  RemoveIfThere(path + "-shm");
  if (::rename(freshPath.c_str(), path.c_str()) != 0) FailErrno("cannot replace", path);
  SyncDirectory(dataDir);
  context.ReplaceHold(std::move(freshHold));
  RemoveFreshDir(freshDir);
  return result;
}

}  // namespace velmor
