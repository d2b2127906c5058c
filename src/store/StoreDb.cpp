/*
 * Opens the one encrypted store file with SQLCipher and wraps its connection. TStoreKeyRing tries
 * the keys it already holds, then asks a provider for more. TStoreDb owns the handle, the file
 * lock and the text index, and may only be used by the thread that built it. TStoreStatement runs
 * prepared statements, and TStoreTransaction nests BEGIN IMMEDIATE, savepoints and joined levels.
 * A row-changing statement run outside any transaction gets a transaction of its own, so the
 * update hook's rows reach the text index at commit. The hook also counts updates and deletes per
 * table, which RowEpoch and RowsStamp report.
 */
#include "store/StoreDb.h"

#include "platform/Files.h"
#include "store/StoreRekey.h"
#include "store/StoreLock.h"
#include "store/StorePages.h"
#include "store/TextIndex.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmor {

namespace {

// Handed to sqlite3_busy_timeout: a locked database is retried for up to 10 seconds before the
// call fails with a busy error.
constexpr int kBusyTimeoutMs = 10000;

void Wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as a dead
  // store before clear.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Reads the file's schema table: the check that its key is right. SQLITE_NOTADB
// means a wrong key (or no database at all); anything else but success is a
// real failure.
int ProbeSchema(sqlite3* db, const char* schema) {
  std::string sql = std::string("SELECT count(*) FROM ") + schema + ".sqlite_master";
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    // count(*) always yields one row, so a row here means the schema could be read with this key.
    if (rc == SQLITE_ROW) rc = SQLITE_OK;
  }
  // sqlite3_finalize on a null statement does nothing, so a failed prepare needs no separate path.
  sqlite3_finalize(st);
  return rc;
}

// Masks an extended result code down to its primary code, so every SQLITE_READONLY_* variant
// counts; for example SQLITE_READONLY_DBMOVED (1032) & 0xff gives 8, which is SQLITE_READONLY.
bool IsReadOnlyCode(int rc) { return (rc & 0xff) == SQLITE_READONLY; }

// A URI naming path, with the characters a URI gives meaning escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (char c : path) {
    // These three would otherwise end the path or start the query or fragment; for example "/a?b"
    // becomes "file:/a%3Fb?immutable=1".
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      uri += buf;
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

}  // namespace

const char* const kStoreReadOnlyText = "The store is read-only";
const char* const kFirstPageDamagedText =
    "The first page of the store file is damaged (the password is right). Run the analysis with repair "
    "(velmor -Ana, or velmorctl analyze --repair) to rescue the mail.";

std::string StoreFilePath(const std::string& dataDir) { return JoinPath(dataDir, kStoreFileName); }

// Every TStoreFile lives in the one file and its main schema, so neither function reads its
// argument.
const char* StoreFileName(TStoreFile) { return kStoreFileName; }

const char* StoreSchemaName(TStoreFile) { return "main"; }

// The store counts as read-only when the file system is mounted read-only, when the directory
// cannot be written (the engine creates its -wal and -shm files beside the store), or when the
// file exists and cannot be written. A missing file in a writable directory counts as writable.
bool StoreIsReadOnly(const std::string& dataDir) {
  struct statvfs fs {};
  if (::statvfs(dataDir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return true;
  if (::access(dataDir.c_str(), W_OK) != 0) return true;
  const std::string file = StoreFilePath(dataDir);
  return ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0;
}

const char* StoreTableName(TStoreFile f) {
  switch (f) {
    case TStoreFile::Support: return "Support";
    case TStoreFile::Mail: return "Mail";
    case TStoreFile::Attachments: return "Attachments";
  }
  // Reached only for a value outside the enum.
  return "";
}

// ---- keys

TStoreKeyRing::~TStoreKeyRing() {
  for (std::string& k : keys_) Wipe(k);
}

// Keys already in the ring are tried first. After that, each new key from the provider is stored
// in the ring before it is tried. When the provider has no more keys, EStoreWrongKey is raised.
// The returned reference points into the ring.
const std::string& TStoreKeyRing::Find(const std::string& fileName,
                                       const std::function<bool(const std::string&)>& tryKey) {
  for (const std::string& k : keys_)
    if (tryKey(k)) return k;
  for (;;) {
    std::optional<std::string> next = provider_.NextKey(attempts_);
    if (!next) throw EStoreWrongKey(fileName, "OpenStore");
    keys_.push_back(std::move(*next));
    // After the move, the optional still holds a moved-from string; that leftover is zeroed too.
    Wipe(*next);
    if (tryKey(keys_.back())) return keys_.back();
  }
}

// ownAttempts counts every call and is raised even when ask_ answers. For example, with two listed
// keys, calls 0 and 1 return them, and call 2 and later go to ask_. Without ask_, nullopt ends the
// search.
std::optional<std::string> TKeyListProvider::NextKey(int& ownAttempts) {
  size_t i = static_cast<size_t>(ownAttempts++);
  if (i < keys_.size()) return keys_[i];
  if (ask_) return ask_();
  return std::nullopt;
}

// ---- statements

TStoreStatement::TStoreStatement(TStoreDb& db, const std::string& sql) : db_(db) {
  db_.CheckThread();
  int rc = sqlite3_prepare_v2(db_.Handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) db_.Fail("cannot prepare a statement", rc);
}

TStoreStatement::~TStoreStatement() { sqlite3_finalize(stmt_); }

TStoreStatement& TStoreStatement::Bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

TStoreStatement& TStoreStatement::Bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

TStoreStatement& TStoreStatement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes the engine copy the bytes, so the view may end right after the call.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

TStoreStatement& TStoreStatement::BindBlob(int index, std::string_view value) {
  int rc = sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

TStoreStatement& TStoreStatement::BindBlobUncopied(int index, std::string_view value) {
  // SQLITE_STATIC binds without copying. The caller must keep the bytes alive until the statement
  // is reset, rebound or finalized.
  int rc = sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_STATIC);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

TStoreStatement& TStoreStatement::BindNull(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) db_.Fail("cannot bind a value", rc);
  return *this;
}

// Pending text-index rows are collected first. A change outside any transaction is run inside one
// of its own; the recursive call then sees depth 1 and steps directly. Errors reset the statement
// and throw through Fail.
bool TStoreStatement::Step() {
  db_.CheckThread();
  db_.CollectIndexRows();
  if (db_.NeedsOwnTransaction(stmt_)) {
    TStoreTransaction t(db_);
    const bool row = Step();
    t.Commit();
    return row;
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  db_.Fail("a statement failed", rc);
}

int TStoreStatement::TryStep() {
  db_.CheckThread();
  db_.CollectIndexRows();
  if (db_.NeedsOwnTransaction(stmt_)) {
    TStoreTransaction t(db_);
    const int rc = TryStep();
    // Any other code leaves the transaction uncommitted, so its destructor rolls the change back.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) t.Commit();
    return rc;
  }
  int rc = sqlite3_step(stmt_);
  // DONE also resets, so the statement can be stepped again without a Reset.
  if (rc != SQLITE_ROW) sqlite3_reset(stmt_);
  return rc;
}

void TStoreStatement::Reset() {
  sqlite3_reset(stmt_);
  // Clearing the bindings sets every parameter to NULL, so a reused statement carries nothing over
  // from its last run.
  sqlite3_clear_bindings(stmt_);
}

bool TStoreStatement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t TStoreStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
double TStoreStatement::Real(int column) const { return sqlite3_column_double(stmt_, column); }
int TStoreStatement::Type(int column) const { return sqlite3_column_type(stmt_, column); }

// The text is fetched before its length, the order SQLite asks for so the byte count fits the
// converted text. NULL gives "".
std::string TStoreStatement::Text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string TStoreStatement::Blob(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// ---- files

void CreatePrivateFile(const std::string& path) {
  // O_EXCL leaves an existing file untouched; EEXIST returns quietly. The umask can only remove
  // bits from 0600: with umask 0277 the file would be 0400, which the fchmod sets back to 0600.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw EStoreError("cannot create " + path + ": " + std::strerror(errno), "CreateStoreTables");
  }
  ::fchmod(fd, 0600);  // whatever the umask said
  ::close(fd);
}

sqlite3* OpenKeyedStoreFile(const std::string& path, TStoreKeyRing& ring, bool readOnly) {
  sqlite3* found = nullptr;
  // The name is the part after the last '/', or the whole path when it has none, because npos + 1
  // wraps to 0.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // A non-empty -wal file means the last writer did not close the store, so a read-only open is
  // refused.
  if (readOnly && FileExists(path + "-wal")) {
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0)
      throw EStoreError("The store is read-only and was not closed cleanly; open it once with write access",
                        "OpenStore");
  }
  // Read-only: immutable, so the engine neither locks nor creates its
  // shared-memory file (the store's lock is the flock of StoreLock.h).
  const std::string target = readOnly ? FileUri(path, "immutable=1") : path;
  // Without SQLITE_OPEN_CREATE, a missing file fails here instead of being created empty.
  const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
  // Each key gets a fresh handle: open, apply the key, then read the schema. A key that works
  // keeps its handle in found. NOTADB closes the handle and, unless the first page is damaged,
  // moves on to the next key. Any other error is raised at once.
  ring.Find(name, [&](const std::string& key) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (rc == SQLITE_OK) rc = ProbeSchema(db, "main");
    if (rc == SQLITE_OK) {
      found = db;
      return true;
    }
    // The message is read before sqlite3_close, because it belongs to the handle.
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    if (rc == SQLITE_NOTADB) {
      // The engine answers a damaged first page as it answers a wrong key;
      // the user is told the truth instead of being asked again and again.
      if (FirstPageDamaged(path, key)) throw EStoreError(kFirstPageDamagedText, "OpenStore", SQLITE_CORRUPT);
      return false;
    }
    throw EStoreError("cannot open " + name + ": " + reason, "OpenStore", rc);
  });
  sqlite3_busy_timeout(found, kBusyTimeoutMs);
  return found;
}

// ---- connection

TStoreDb::TStoreDb(const std::string& dataDir, IStoreKeyProvider& keys, TOpenMode mode)
    : dataDir_(dataDir), owner_(std::this_thread::get_id()) {
  // CreateMissing makes the private directory and an empty file. The other modes require the file
  // to exist already. The lock is taken before the handle opens.
  const std::string path = FilePath();
  if (mode == TOpenMode::CreateMissing) {
    try {
      EnsurePrivateDirectory(dataDir_);
    } catch (const std::exception& e) {
      throw EStoreError(std::string("cannot create the data directory: ") + e.what(), "OpenStore");
    }
    CreatePrivateFile(path);
  } else if (!FileExists(path)) {
    throw EStoreError(std::string("The store has no ") + kStoreFileName + " in " + dataDir_, "OpenStore");
  }
  readOnly_ = StoreIsReadOnly(dataDir_);
  lock_ = LockStoreForUse(dataDir_, readOnly_);
  OpenHandle(keys);
}

// Takes no lock of its own; it relies on held, which must be exclusive.
TStoreDb::TStoreDb(const std::string& dataDir, IStoreKeyProvider& keys, const TStoreFileLock& held)
    : dataDir_(dataDir), owner_(std::this_thread::get_id()) {
  if (held.Mode() != TStoreFileLock::TMode::Exclusive)
    throw EStoreError("The store is not held exclusively", "OpenStore");
  if (!FileExists(FilePath()))
    throw EStoreError(std::string("The store has no ") + kStoreFileName + " in " + dataDir_, "OpenStore");
  readOnly_ = StoreIsReadOnly(dataDir_);
  OpenHandle(keys);
}

// The constructors call this last. A constructor that throws never runs the destructor, so the
// catch below closes the handle itself.
void TStoreDb::OpenHandle(IStoreKeyProvider& keys) {
  TStoreKeyRing ring(keys);
  db_ = OpenKeyedStoreFile(FilePath(), ring, readOnly_);
  // Passes this as the hook's context, so every insert, update and delete on the handle reaches
  // OnRowWritten.
  sqlite3_update_hook(db_, &TStoreDb::OnRowWritten, this);
  try {
    // Fed by the update hook, written at every commit.
    textIndex_ = std::make_unique<TTextIndexConnection>(*this);
    if (readOnly_) return;
    TStoreStatement wal(*this, "PRAGMA main.journal_mode=WAL");
    while (wal.Step()) {
    }
  } catch (...) {
    textIndex_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

TStoreDb::~TStoreDb() {
  // Cached statements and the text index go before the handle. sqlite3_close_v2 also defers the
  // close while any statement is still open.
  cached_.clear();
  textIndex_.reset();
  if (db_) sqlite3_close_v2(db_);
}

// The first use prepares the statement, and later uses reset it and clear its bindings. The
// statement stays owned by the connection.
TStoreStatement& TStoreDb::Cached(const char* sql) {
  std::unique_ptr<TStoreStatement>& slot = cached_[sql];
  if (!slot)
    slot = std::make_unique<TStoreStatement>(*this, sql);
  else
    slot->Reset();
  return *slot;
}

std::string TStoreDb::FilePath() const { return StoreFilePath(dataDir_); }

void TStoreDb::CheckThread() const {
  if (std::this_thread::get_id() != owner_)
    throw EStoreError("A store connection was used by a thread that did not open it", "CheckThread");
}

namespace {

// Whether constant SQL begins with a statement that changes rows.
bool ChangesRows(const char* sql) {
  // Skips leading blanks and compares case-insensitively. "  update Mail ..." counts; "SELECT ..."
  // and "WITH ... INSERT" do not.
  if (!sql) return false;
  while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r') ++sql;
  for (const char* verb : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
    if (::strncasecmp(sql, verb, std::strlen(verb)) == 0) return true;
  return false;
}

}  // namespace

bool TStoreDb::NeedsOwnTransaction(sqlite3_stmt* stmt) const {
  return transactionDepth_ == 0 && !readOnly_ && textIndex_ && !sqlite3_stmt_readonly(stmt) &&
         sqlite3_get_autocommit(db_) && ChangesRows(sqlite3_sql(stmt));
}

void TStoreDb::CollectIndexRows() {
  // Only the outer level open: see TTextIndexConnection::CollectSome.
  if (textIndex_ && transactionDepth_ > 0 && levelFailed_.size() == 1 && !collecting_) {
    collecting_ = true;
    try {
      textIndex_->CollectSome();
    } catch (...) {
      collecting_ = false;
      throw;
    }
    collecting_ = false;
  }
}

// Always throws. Read-only codes get the fixed kStoreReadOnlyText; any other code gets what
// followed by the engine's message.
void TStoreDb::Fail(const std::string& what, int rc) const {
  if (IsReadOnlyCode(rc))
    throw EStoreError(kStoreReadOnlyText, {}, rc);
  std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  throw EStoreError(what + ": " + reason, {}, rc);
}

void TStoreDb::Exec(const std::string& sql) {
  CheckThread();
  // sqlite3_exec may run several statements, but only the first one's verb is checked.
  if (transactionDepth_ == 0 && !readOnly_ && textIndex_ && sqlite3_get_autocommit(db_) && ChangesRows(sql.c_str())) {
    // A change outside any transaction: in one of its own, so the text
    // index is written with it.
    TStoreTransaction t(*this);
    Exec(sql);
    t.Commit();
    return;
  }
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail("a store command failed", rc);
}

int64_t TStoreDb::LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
int TStoreDb::Changes() const { return sqlite3_changes(db_); }

uint64_t TStoreDb::RowEpoch(TStoreFile f) const {
  // The engine may have ended the transaction on its own (an I/O error or a
  // full disk rolls it back): then nothing is remembered either.
  if (transactionDepth_ == 0 || sqlite3_get_autocommit(db_)) return 0;
  return rowEpoch_[static_cast<int>(f)];
}

// Returns the data_version, which changes when another connection commits, paired with this
// connection's count of updates and deletes to the file.
std::pair<int64_t, uint64_t> TStoreDb::RowsStamp(TStoreFile f) {
  TStoreStatement& st = Cached("PRAGMA main.data_version");
  const int64_t version = st.Step() ? st.Int(0) : 0;
  st.Reset();
  return {version, rowWrites_[static_cast<int>(f)]};
}

void TStoreDb::NewRowEpoch() {
  for (uint64_t& e : rowEpoch_) ++e;
}

// Inserts and updates of Mail and Attachments go to the text index. Updates and deletes then raise
// the table's epoch and write count. For example, an UPDATE on Mail reaches RowWritten(true,
// rowid) and adds one to both Mail counters, while an INSERT reaches only the index.
void TStoreDb::OnRowWritten(void* self, int op, const char*, const char* table, long long rowid) {
  auto& db = *static_cast<TStoreDb*>(self);
  if (op != SQLITE_DELETE && db.textIndex_) {
    // A deleted row needs nothing: the index promises only a superset.
    if (std::strcmp(table, "Mail") == 0)
      db.textIndex_->RowWritten(true, rowid);
    else if (std::strcmp(table, "Attachments") == 0)
      db.textIndex_->RowWritten(false, rowid);
  }
  if (op == SQLITE_INSERT) return;
  for (TStoreFile f : kAllStoreFiles)
    if (std::strcmp(table, StoreTableName(f)) == 0) {
      ++db.rowEpoch_[static_cast<int>(f)];
      ++db.rowWrites_[static_cast<int>(f)];
    }
}

int TStoreDb::UserVersion(TStoreFile) {
  TStoreStatement st(*this, "PRAGMA main.user_version");
  return st.Step() ? static_cast<int>(st.Int(0)) : 0;
}

void TStoreDb::SetUserVersion(TStoreFile, int version) {
  // A pragma takes no bound value; the number is the program's own.
  Exec("PRAGMA main.user_version=" + std::to_string(version));
}

// The schema name is pasted into the SQL because identifiers cannot be bound; the table name is
// bound.
bool TStoreDb::TableExists(TStoreFile f) {
  TStoreStatement st(*this, std::string("SELECT 1 FROM ") + StoreSchemaName(f) +
                                ".sqlite_master WHERE type='table' AND name=?1");
  st.BindText(1, StoreTableName(f));
  return st.Step();
}

bool TStoreDb::ColumnExists(TStoreFile f, const std::string& column) {
  TStoreStatement st(*this, std::string("PRAGMA ") + StoreSchemaName(f) + ".table_info(" + StoreTableName(f) + ")");
  // Column 1 of table_info is the column's name.
  while (st.Step())
    if (st.Text(1) == column) return true;
  return false;
}

bool TStoreDb::IndexExists(TStoreFile f, const std::string& index) {
  TStoreStatement st(*this, std::string("SELECT 1 FROM ") + StoreSchemaName(f) +
                                ".sqlite_master WHERE type='index' AND name=?1");
  st.BindText(1, index);
  return st.Step();
}

// ---- transactions

TStoreTransaction::TStoreTransaction(TStoreDb& db, TNesting nesting)
    : db_(db), outer_(db.transactionDepth_ == 0), joined_(!outer_ && nesting == TNesting::Join) {
  // Read-only stores fail before the depth changes. The outer level uses BEGIN IMMEDIATE, and a
  // nested level opens a savepoint. A joined level opens nothing and only records the total change
  // count. Every level that is not joined pushes a failed flag, and every level adds to the depth.
  if (db_.readOnly_) throw EStoreError(kStoreReadOnlyText, "BeginTransaction", SQLITE_READONLY);
  if (joined_) {
    changesAtStart_ = sqlite3_total_changes(db_.Handle());
  } else {
    // Every savepoint is named nested; ROLLBACK TO and RELEASE act on the most recent one of that
    // name, which is the innermost.
    db_.Exec(outer_ ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
    if (outer_) db_.NewRowEpoch();
    if (db_.textIndex_) indexMark_ = db_.textIndex_->Mark();
    db_.levelFailed_.push_back(false);
  }
  ++db_.transactionDepth_;
}

// Runs only when Commit did not finish. A joined level that wrote anything marks the enclosing
// level failed, so that level's Commit throws.
TStoreTransaction::~TStoreTransaction() {
  if (done_) return;
  --db_.transactionDepth_;
  if (joined_) {
    // Whatever this change wrote stays in the enclosing level: fail it.
    if (sqlite3_total_changes(db_.Handle()) != changesAtStart_ && !db_.levelFailed_.empty())
      db_.levelFailed_.back() = true;
    return;
  }
  db_.levelFailed_.pop_back();
  db_.NewRowEpoch();
  for (uint64_t& w : db_.rowWrites_) ++w;  // rows written in the undone part may come back
  // ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it.
  sqlite3_exec(db_.Handle(), outer_ ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr,
               nullptr);
  // What the undone part wrote needs no indexing.
  if (db_.textIndex_) {
    if (outer_)
      db_.textIndex_->RolledBack();
    else
      db_.textIndex_->UndoTo(indexMark_);
  }
}

void TStoreTransaction::Commit() {
  if (done_) return;
  // done_ stays false, so the destructor rolls this level back.
  if (!joined_ && db_.levelFailed_.back()) {
    // The destructor rolls back.
    throw EStoreError("A part of the change failed, so none of it was stored", "Commit");
  }
  // The index rows are written inside the outer transaction, before COMMIT, so they are stored
  // with it.
  if (outer_ && db_.textIndex_) db_.textIndex_->BeforeCommit();  // the destructor rolls back on failure
  if (!joined_) db_.Exec(outer_ ? "COMMIT" : "RELEASE nested");
  if (outer_ && db_.textIndex_) db_.textIndex_->Committed();
  done_ = true;
  // The depth drops only after the SQL succeeds. If Exec throws, done_ stays false and the
  // destructor lowers the depth and rolls back instead.
  --db_.transactionDepth_;
  if (!joined_) db_.levelFailed_.pop_back();
}

}  // namespace velmor
