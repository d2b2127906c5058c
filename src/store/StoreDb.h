// One connection to the encrypted store: the data directory's three files
// Support.dat (the main database), Mail.dat and Attachments.dat (attached),
// each keyed on its own with the first key that reads it.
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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmor {

enum class TStoreFile { Support = 0, Mail = 1, Attachments = 2 };
constexpr int kStoreFileCount = 3;
constexpr TStoreFile kAllStoreFiles[kStoreFileCount] = {TStoreFile::Support, TStoreFile::Mail,
                                                       TStoreFile::Attachments};

// "Support.dat", "Mail.dat", "Attachments.dat".
const char* StoreFileName(TStoreFile f);
// The schema name of the file on a connection: "main", "mail", "attach".
const char* StoreSchemaName(TStoreFile f);
// The table inside the file: "Support", "Mail", "Attachments".
const char* StoreTableName(TStoreFile f);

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
    Existing,       // every file must exist
    CreateMissing,  // missing files are created empty (mode 0600, directory 0700)
  };

  // Opens the store of dataDir, first finishing or undoing a password change
  // that was interrupted (see StoreRekey.h).
  TStoreDb(const std::string& dataDir, IStoreKeyProvider& keys, TOpenMode mode = TOpenMode::Existing);
  ~TStoreDb();
  TStoreDb(const TStoreDb&) = delete;
  TStoreDb& operator=(const TStoreDb&) = delete;

  const std::string& DataDir() const { return dataDir_; }
  std::string FilePath(TStoreFile f) const;

  // Runs constant SQL without parameters (several statements allowed).
  void Exec(const std::string& sql);
  int64_t LastInsertRowid() const;
  int Changes() const;

  int UserVersion(TStoreFile f);
  void SetUserVersion(TStoreFile f, int version);
  bool TableExists(TStoreFile f);
  bool ColumnExists(TStoreFile f, const std::string& column);
  bool IndexExists(TStoreFile f, const std::string& index);

  // Raises EStoreError when called from a thread other than the opener.
  void CheckThread() const;
  // Raises EStoreError with the engine's message for result code rc.
  [[noreturn]] void Fail(const std::string& what, int rc) const;

  sqlite3* Handle() const { return db_; }

private:
  friend class TStoreTransaction;
  std::string dataDir_;
  sqlite3* db_ = nullptr;
  std::thread::id owner_;
  int transactionDepth_ = 0;
  // One entry per level that can be rolled back alone (the transaction and
  // each savepoint): whether a joined change inside it failed after writing.
  std::vector<bool> levelFailed_;
};

// A transaction as an object: begun on construction, rolled back on
// destruction unless committed. Across the three files a commit is atomic per
// file (WAL).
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
};

// Internal to the store: opens one file as the main database of a new handle,
// keyed with the first key of the ring that reads it; nullptr never returned.
// The caller closes the handle with sqlite3_close.
sqlite3* OpenKeyedStoreFile(const std::string& path, TStoreKeyRing& ring);

// Creates path as an empty file with mode 0600 unless it exists.
void CreatePrivateFile(const std::string& path);

}  // namespace velmor
