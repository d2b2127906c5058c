// The store's tables: their columns, indexes, creation and upgrades.
//
// The store file holds the tables "Support", "Mail" and "Attachments". RecKey
// is the rowid (INTEGER PRIMARY KEY AUTOINCREMENT) and its sequence starts so
// that generated keys begin at 11; Attachments has no RecKey and is addressed
// by its primary key RecType;MsgKey;AttachKey. The schema version of the
// store is the file's PRAGMA user_version.
#pragma once

#include "store/StoreDb.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmor {

enum class TColumnType { Integer, Real, Text, Blob };

struct TColumnDef {
  const char* name;
  TColumnType type;
  int size;  // Text: most characters kept; Blob: fixed width (documentation only); 0 none
};

// The columns of the table, in their order.
std::span<const TColumnDef> StoreColumns(TStoreFile f);

// ORDER BY of the table's primary index (descending for Support and Mail).
const char* StorePrimaryOrder(TStoreFile f);

// Below this many bytes a compressed memo of the table is stored raw.
int StoreBlobBlockSize(TStoreFile f);

// Generated keys start after this value.
constexpr int64_t kLastReservedKey = 10;

// Keys of the system folders in the Support table.
constexpr int64_t kInFolderKey = 1;
constexpr int64_t kRecycleBinKey = 2;
constexpr int64_t kContactsFolderKey = 3;
constexpr int64_t kRulesFolderKey = 4;

// Record types.
enum TRecType : int {
  rtMailFolder = 0,
  rtBinFolder = 1,
  rtRulesFolder = 2,
  rtContactsFolder = 3,
  rtContact = 40,
  rtRule = 41,
  rtAccount = 80,
  rtTab = 81,
  rtSystem = 82,
  rtMail = 0,
  rtAttachment = 0,
};

// The schema version this program writes: the number of migrations.
int CurrentStoreSchemaVersion();

// Creates every table that does not exist yet, with its columns, indexes and
// key counter, in one transaction, and marks a store created with the current
// schema version. Existing tables are never touched. Creates the data
// directory (0700) and a missing store file (0600), which takes the first key
// of `keys`.
void CreateStoreTables(const std::string& dataDir, IStoreKeyProvider& keys);

// Brings an older store up to date, one numbered migration after the other.
// `label` is called with "Upgrading database, please wait..." before the first
// change that is actually needed, so an up-to-date store calls it never.
// Returns true when anything was changed. A failure raises EStoreError with the
// text kUpgradeFailedText.
bool UpgradeStore(TStoreDb& db, const std::function<void(const std::string&)>& label = {});

// Creates every index of the current layout that the store lacks (the unique
// primary index of Support and Mail and the named secondary ones), and
// returns the names of those it created. Tables that do not exist are left
// alone.
std::vector<std::string> RestoreMissingIndexes(TStoreDb& db);

extern const char* const kUpgradeLabelText;
extern const char* const kUpgradeFailedText;

}  // namespace velmor
