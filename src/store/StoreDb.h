// One connection to the encrypted store: the one database file Mail.dat of the
// data directory, which holds the tables Support, Mail and Attachments. One
// file makes every transaction atomic across the three tables (a mail with
// its attachments, a move with its folder counters); the engine is atomic per
// file only. No Mail.dat means no store.
//
// Every connection holds a shared lock on the file while it is open (see
// StoreLock.h), so the key never changes under it.
//
// Read-only stores: when the data directory or the file cannot be written
// (read-only file system, no write permission), the store opens for reading
// only; the first write (or write transaction) raises EStoreError with the
// text kStoreReadOnlyText. A read-only store must have been closed cleanly
// (no pending journal), since nothing can be replayed into it.
//
// Threads: a TStoreDb, its statements and its transactions belong to the
// thread that opened it. Every other thread opens a connection of its own;
// a call from another thread raises EStoreError. The engine locks records
// between connections (WAL journal, busy timeout).
//
// Errors raise EStoreError (EStoreWrongKey when no offered key reads a file).
// Their texts never hold a key, a password or bound values.
#pragma once

#include "platform/EVelmor.h"
#include "store/StoreKey.h"
#include "store/StoreLock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmor {

// TStoreFile names one of the three TABLES of the one store file (the name is
// kept from the time each table had a file of its own).
enum class TStoreFile { Support = 0, Mail = 1, Attachments = 2 };
constexpr int kStoreFileCount = 3;
constexpr TStoreFile kAllStoreFiles[kStoreFileCount] = {TStoreFile::Support, TStoreFile::Mail,
                                                       TStoreFile::Attachments};

// The name of the store file in the data directory.
constexpr const char* kStoreFileName = "Mail.dat";
std::string StoreFilePath(const std::string& dataDir);
// The file that holds the table: kStoreFileName for every table.
const char* StoreFileName(TStoreFile f);
// The schema of the table on a connection: "main" for every table.
const char* StoreSchemaName(TStoreFile f);
// The table: "Support", "Mail", "Attachments".
const char* StoreTableName(TStoreFile f);

// The text of the error a write to a read-only store raises.
extern const char* const kStoreReadOnlyText;
// The store file's first page (its schema) is damaged while the key is right:
// only the analysis can read it again.
extern const char* const kFirstPageDamagedText;
// Whether the store of dataDir can only be read (its directory or file is
// not writable).
bool StoreIsReadOnly(const std::string& dataDir);

// The keys one opener has been given. A file is tried with every key given so
// far, then with each new key of the provider, so files left with different
// keys can each be opened. Keys are wiped from memory when the ring goes.
class TStoreKeyRing {
public:
  explicit TStoreKeyRing(IStoreKeyProvider& provider) : provider_(provider) {}
  ~TStoreKeyRing();
  TStoreKeyRing(const TStoreKeyRing&) = delete;
  TStoreKeyRing& operator=(const TStoreKeyRing&) = delete;

  // Calls tryKey with each key until it returns true and returns that key.
  // Raises EStoreWrongKey naming fileName when the provider has no more keys.
  const std::string& Find(const std::string& fileName, const std::function<bool(const std::string&)>& tryKey);

private:
  IStoreKeyProvider& provider_;
  std::vector<std::string> keys_;
  int attempts_ = 0;
};

// A provider that offers a list of keys in order, then asks `ask` (if set) for
// more until it returns nullopt.
class TKeyListProvider final : public IStoreKeyProvider {
public:
  explicit TKeyListProvider(std::vector<std::string> keys,
                            std::function<std::optional<std::string>()> ask = {})
      : keys_(std::move(keys)), ask_(std::move(ask)) {}
  std::optional<std::string> NextKey(int& ownAttempts) override;

private:
  std::vector<std::string> keys_;
  std::function<std::optional<std::string>()> ask_;
};

class TStoreDb;
class TTextIndexConnection;

// A prepared statement. SQL text is always a constant of the program; values
// go in through Bind. Columns and parameters count as in SQLite (columns from
// 0, parameters from 1).
class TStoreStatement {
public:
  TStoreStatement(TStoreDb& db, const std::string& sql);
  ~TStoreStatement();
  TStoreStatement(const TStoreStatement&) = delete;
  TStoreStatement& operator=(const TStoreStatement&) = delete;

  TStoreStatement& Bind(int index, int64_t value);
  TStoreStatement& Bind(int index, double value);
  TStoreStatement& BindText(int index, std::string_view value);
  TStoreStatement& BindBlob(int index, std::string_view value);
  // Binds the bytes where they are, without the engine's copy (a big blob is
  // then not held twice): they must stay unchanged until Reset, which drops
  // every binding.
  TStoreStatement& BindBlobUncopied(int index, std::string_view value);
  TStoreStatement& BindNull(int index);

  // Runs to the next row: true when a row is there, false when done.
  bool Step();
  // Steps once and returns the engine's result code instead of raising.
  int TryStep();
  // Rewinds and clears the bound values.
  void Reset();

  bool IsNull(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int Type(int column) const;

private:
  TStoreDb& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class TStoreDb {
public:
  enum class TOpenMode {
    Existing,       // the store file must exist
    CreateMissing,  // a missing file is created empty (mode 0600, directory 0700)
  };

  // Opens the store of dataDir, first finishing a password change that was
  // interrupted (see StoreRekey.h; in a read-only directory that fails with
  // EStoreError), and takes the shared lock.
  TStoreDb(const std::string& dataDir, IStoreKeyProvider& keys, TOpenMode mode = TOpenMode::Existing);
  // Opens the existing store while the caller holds its lock exclusively
  // (LockStoreExclusive, StoreRekey.h) and keeps holding it for the life of
  // the connection: the connection takes no lock of its own. Raises
  // EStoreError when `held` is not an exclusive hold.
  TStoreDb(const std::string& dataDir, IStoreKeyProvider& keys, const TStoreFileLock& held);
  ~TStoreDb();
  TStoreDb(const TStoreDb&) = delete;
  TStoreDb& operator=(const TStoreDb&) = delete;

  const std::string& DataDir() const { return dataDir_; }
  std::string FilePath() const;
  std::string FilePath(TStoreFile) const { return FilePath(); }
  // Whether the store opened for reading only.
  bool ReadOnly() const { return readOnly_; }

  // Runs constant SQL without parameters (several statements allowed).
  void Exec(const std::string& sql);
  // A statement prepared once for the life of the connection, for small
  // statements that run again and again (such as the counter updates of
  // every change). sql is a constant of the program. The statement comes
  // rewound with no values bound; a caller must be done with it before the
  // same text is asked for again.
  TStoreStatement& Cached(const char* sql);
  int64_t LastInsertRowid() const;
  int Changes() const;
  // The row epoch of a table: a number that stays the same while this
  // connection is inside one write transaction in which no row of that table
  // was updated or deleted and nothing was rolled back (inserts keep it).
  // 0 outside a write transaction, where other connections may write. Lets a
  // caller remember facts about existing rows (a thread's root) for as long
  // as the number does not change.
  uint64_t RowEpoch(TStoreFile f) const;
  // A stamp of the table's existing rows as this connection sees them: it
  // changes when another connection commits, when a row of the table is
  // updated or deleted through this connection, and on every rollback (new
  // rows keep it). Lets a caller keep what it read of existing rows (the
  // Message-ID of a mail) for as long as the stamp stays the same.
  std::pair<int64_t, uint64_t> RowsStamp(TStoreFile f);

  // The schema version of the store (one for all tables).
  int UserVersion(TStoreFile f = TStoreFile::Support);
  void SetUserVersion(TStoreFile f, int version);
  bool TableExists(TStoreFile f);
  bool ColumnExists(TStoreFile f, const std::string& column);
  bool IndexExists(TStoreFile f, const std::string& index);

  // Raises EStoreError when called from a thread other than the opener.
  void CheckThread() const;
  // Raises EStoreError with the engine's message for result code rc
  // (kStoreReadOnlyText when the engine refused to write a read-only store).
  [[noreturn]] void Fail(const std::string& what, int rc) const;

  sqlite3* Handle() const { return db_; }

  // Whether the statement changes rows while no transaction is open: the
  // store then runs it in a transaction of its own, so the text index is
  // written with it (TextIndex.h).
  bool NeedsOwnTransaction(sqlite3_stmt* stmt) const;
  // Lets the text index read the rows written so far (TextIndex.h).
  void CollectIndexRows();
  // The text index's state on this connection (TextIndex.h).
  TTextIndexConnection* TextIndex() const { return textIndex_.get(); }

private:
  friend class TStoreTransaction;
  void OpenHandle(IStoreKeyProvider& keys);
  std::string dataDir_;
  bool readOnly_ = false;
  std::unique_ptr<TStoreFileLock> lock_;  // released after db_ is closed
  sqlite3* db_ = nullptr;
  std::unique_ptr<TTextIndexConnection> textIndex_;  // released before db_ is closed
  std::thread::id owner_;
  int transactionDepth_ = 0;
  bool collecting_ = false;  // inside CollectIndexRows
  // Moved on by the engine's update hook (updates and deletes per table),
  // by every BEGIN and by every rollback; see RowEpoch.
  uint64_t rowEpoch_[kStoreFileCount] = {1, 1, 1};
  // Updates and deletes per table and rollbacks (RowsStamp).
  uint64_t rowWrites_[kStoreFileCount] = {0, 0, 0};
  void NewRowEpoch();
  static void OnRowWritten(void* self, int op, const char* schema, const char* table, long long rowid);
  // One entry per level that can be rolled back alone (the transaction and
  // each savepoint): whether a joined change inside it failed after writing.
  std::vector<bool> levelFailed_;
  // Cached statements by their text; finalised before the connection closes.
  std::unordered_map<std::string, std::unique_ptr<TStoreStatement>> cached_;
};

// A transaction as an object: begun on construction, rolled back on
// destruction unless committed; the commit is atomic over all three tables.
// On a read-only store the constructor raises EStoreError
// (kStoreReadOnlyText).
//
// Nested in another one, a transaction is either a savepoint (rolled back
// alone on failure) or joins the enclosing level. Joining costs nothing,
// while a savepoint makes the engine copy every page it first writes into a
// sub-journal (encrypted): the bulk of a small change's cost. A joined change
// that fails after it wrote a row marks the enclosing level failed; that
// level's Commit then rolls back and raises EStoreError, so a half-done
// change is never committed. A failed single statement writes nothing (the
// engine undoes it), so a change whose only write is one statement loses
// nothing by joining.
class TStoreTransaction {
public:
  enum class TNesting { Savepoint, Join };
  explicit TStoreTransaction(TStoreDb& db, TNesting nesting = TNesting::Savepoint);
  ~TStoreTransaction();
  TStoreTransaction(const TStoreTransaction&) = delete;
  TStoreTransaction& operator=(const TStoreTransaction&) = delete;
  void Commit();

private:
  TStoreDb& db_;
  bool outer_;
  bool joined_;
  int changesAtStart_ = 0;
  bool done_ = false;
  size_t indexMark_ = 0;  // the text index's recorded rows when the savepoint began
};

// Internal to the store: opens one file as the main database of a new handle,
// keyed with the first key of the ring that reads it; nullptr never returned.
// readOnly opens it without any write to the file or its directory. The
// caller closes the handle with sqlite3_close.
sqlite3* OpenKeyedStoreFile(const std::string& path, TStoreKeyRing& ring, bool readOnly = false);

// Creates path as an empty file with mode 0600 unless it exists.
void CreatePrivateFile(const std::string& path);

}  // namespace velmor
