#include "store/StoreSchema.h"
#include "store/FieldNames.h"
#include "store/TextIndex.h"

#include <vector>

namespace velmor {

const char* const kUpgradeLabelText = "Upgrading database, please wait...";
const char* const kUpgradeFailedText =
    "An error occured while upgrading your database. Make sure your operating system is functioning correctly.";

namespace {

using C = TColumnType;

constexpr TColumnDef kSupportColumns[] = {
    {fld::RecType, C::Integer, 0},     {fld::Folder, C::Integer, 0},       {fld::ParentKey, C::Integer, 0},
    {fld::SortOrder, C::Integer, 0},   {fld::RecKey, C::Integer, 0},       {fld::FirstLabel, C::Text, 30},
    {fld::SecLabel, C::Text, 30},    {fld::Flags, C::Integer, 0},        {fld::Integer0, C::Integer, 0},
    {fld::Integer1, C::Integer, 0},    {fld::AddInfo, C::Blob, 0},         {fld::AddSorter, C::Blob, 24},
};

constexpr TColumnDef kMailColumns[] = {
    {fld::RecType, C::Integer, 0},   {fld::Folder, C::Integer, 0},        {fld::ParentKey, C::Integer, 0},
    {fld::CreateDateTime, C::Real, 0}, {fld::RecKey, C::Integer, 0},      {fld::SendDateTime, C::Real, 0},
    {fld::Flags, C::Integer, 0},     {fld::ShortReceiver, C::Text, 64},      {fld::ShortSender, C::Text, 64},
    {fld::ShortSubject, C::Text, 64},   {fld::ShortCC, C::Text, 1},             {fld::ShortBCC, C::Text, 1},
    {fld::Header, C::Blob, 0},       {fld::Text, C::Blob, 0},             {fld::AddInfo, C::Blob, 0},
    {fld::CRCMsgID, C::Integer, 0},  {fld::CRCSubject, C::Integer, 0},    {fld::AddSorter, C::Blob, 24},
};

constexpr TColumnDef kAttachmentColumns[] = {
    {fld::RecType, C::Integer, 0},  {fld::MsgKey, C::Integer, 0},  {fld::AttachKey, C::Integer, 0},
    {fld::ContentID, C::Text, 128}, {fld::FileName, C::Text, 128}, {fld::Flags, C::Integer, 0},
    {fld::Stream, C::Blob, 0},      {fld::AddInfo, C::Blob, 0},
};

struct TIndexDef {
  const char* name;
  const char* columns;
};

// Named secondary indexes, in the order an upgrade adds them.
constexpr TIndexDef kMailIndexes[] = {
    {"BySubjectCRC", "RecType, Folder, CRCSubject"},
    // The thread search by subject reads a folder's candidates newest first.
    {"BySubjectCRCSent", "RecType, Folder, CRCSubject, SendDateTime"},
    {"ByMsgIDCRC", "RecType, Folder, CRCMsgID"},
    {"ByParentKey", "RecType, ParentKey, RecKey"},
    {"ByRTFolParAddSorter", "RecType, Folder, ParentKey, AddSorter, RecKey"},
    {"ByRecKey", "RecKey"},
};
constexpr TIndexDef kSupportIndexes[] = {
    {"ByAddSorter", "RecType, Folder, ParentKey, AddSorter, RecKey"},
};

std::span<const TIndexDef> NamedIndexes(TStoreFile f) {
  switch (f) {
    case TStoreFile::Support: return kSupportIndexes;
    case TStoreFile::Mail: return kMailIndexes;
    case TStoreFile::Attachments: return {};
  }
  return {};
}

const char* SqlType(TColumnType t) {
  switch (t) {
    case C::Integer: return "INTEGER";
    case C::Real: return "REAL";
    case C::Text: return "TEXT";
    case C::Blob: return "BLOB";
  }
  return "";
}

std::string Qualified(TStoreFile f) { return std::string(StoreSchemaName(f)) + "." + StoreTableName(f); }

void AddIndex(TStoreDb& db, TStoreFile f, const TIndexDef& index) {
  db.Exec(std::string("CREATE INDEX ") + StoreSchemaName(f) + "." + index.name + " ON " + StoreTableName(f) +
          " (" + index.columns + ")");
}

std::string PrimaryIndexName(TStoreFile f) { return std::string(StoreTableName(f)) + "Primary"; }

void AddPrimaryIndex(TStoreDb& db, TStoreFile f) {
  db.Exec(std::string("CREATE UNIQUE INDEX ") + StoreSchemaName(f) + "." + PrimaryIndexName(f) + " ON " +
          StoreTableName(f) + " (" + StorePrimaryOrder(f) + ")");
}

// The whole table as this program version creates it (constant identifiers only).
void CreateTable(TStoreDb& db, TStoreFile f) {
  std::string sql = "CREATE TABLE " + Qualified(f) + " (";
  bool first = true;
  for (const TColumnDef& c : StoreColumns(f)) {
    if (!first) sql += ", ";
    first = false;
    sql += c.name;
    sql += ' ';
    sql += std::string(c.name) == "RecKey" ? "INTEGER PRIMARY KEY AUTOINCREMENT" : SqlType(c.type);
  }
  if (f == TStoreFile::Attachments) {
    sql += ", PRIMARY KEY (RecType, MsgKey, AttachKey)";
    // The columns the format marks as required.
    sql.replace(sql.find("RecType INTEGER"), 15, "RecType INTEGER NOT NULL");
    sql.replace(sql.find("MsgKey INTEGER"), 14, "MsgKey INTEGER NOT NULL");
    sql.replace(sql.find("AttachKey INTEGER"), 17, "AttachKey INTEGER NOT NULL");
    sql.replace(sql.find("ContentID TEXT"), 14, "ContentID TEXT NOT NULL");
    sql.replace(sql.find("FileName TEXT"), 13, "FileName TEXT NOT NULL");
  }
  sql += ")";
  db.Exec(sql);
  if (f != TStoreFile::Attachments) {
    // The primary index: unique and descending over the tree columns.
    AddPrimaryIndex(db, f);
    db.Exec(std::string("INSERT INTO ") + StoreSchemaName(f) + ".sqlite_sequence (name, seq) VALUES ('" +
            StoreTableName(f) + "', " + std::to_string(kLastReservedKey) + ")");
  }
  for (const TIndexDef& index : NamedIndexes(f)) AddIndex(db, f, index);
}

// ---- migrations

using TLabel = std::function<void(const std::string&)>;

// Shows the upgrade label once, before the first change of an upgrade.
struct TUpgradeContext {
  TStoreDb& db;
  const TLabel& label;
  bool changed = false;
  void Changing() {
    if (!changed && label) label(kUpgradeLabelText);
    changed = true;
  }
};

// Adds the named indexes a store of an earlier version lacks.
void AddMissingIndexes(TUpgradeContext& ctx, TStoreFile f) {
  for (const TIndexDef& index : NamedIndexes(f)) {
    if (ctx.db.IndexExists(f, index.name)) continue;
    ctx.Changing();
    AddIndex(ctx.db, f, index);
  }
}

void AddSorterAndIndexes(TUpgradeContext& ctx, TStoreFile f) {
  if (!ctx.db.TableExists(f)) return;
  if (!ctx.db.ColumnExists(f, "AddSorter")) {
    ctx.Changing();
    // Appended as the last column; the key counter stays as it is.
    ctx.db.Exec("ALTER TABLE " + Qualified(f) + " ADD COLUMN AddSorter BLOB");
  }
  AddMissingIndexes(ctx, f);
}

// Migration 1: stores from before the sort keys get AddSorter and the
// secondary indexes.
void Migration1(TUpgradeContext& ctx) {
  AddSorterAndIndexes(ctx, TStoreFile::Mail);
  AddSorterAndIndexes(ctx, TStoreFile::Support);
}

// Migration 2: the subject search's index by send date (BySubjectCRCSent).
void Migration2(TUpgradeContext& ctx) {
  if (ctx.db.TableExists(TStoreFile::Mail)) AddMissingIndexes(ctx, TStoreFile::Mail);
}

// Migration 3: contacts stored before they were top-level records (a NULL
// ParentKey) get ParentKey 0, so the folder walks of the contacts lists see
// them.
void Migration3(TUpgradeContext& ctx) {
  if (!ctx.db.TableExists(TStoreFile::Support)) return;
  const std::string where = " WHERE RecType = ?1 AND ParentKey IS NULL";
  TStoreStatement count(ctx.db, "SELECT COUNT(*) FROM " + Qualified(TStoreFile::Support) + where);
  count.Bind(1, int64_t{rtContact});
  if (!count.Step() || count.Int(0) == 0) return;
  ctx.Changing();
  TStoreStatement update(ctx.db, "UPDATE " + Qualified(TStoreFile::Support) + " SET ParentKey = 0" + where);
  update.Bind(1, int64_t{rtContact});
  update.Step();
}

// Migration 4: the text index in ordinary tables (TextIndex.h). A store with
// the FTS4 index of earlier builds (built on request by reindex) gets the new
// index built in its place; a store without one keeps searching by scanning
// until reindex or the analysis's compaction builds it.
void Migration4(TUpgradeContext& ctx) {
  if (!ctx.db.TableExists(TStoreFile::Mail) || TextIndexPresent(ctx.db)) return;
  {
    TStoreStatement fts(ctx.db, "SELECT 1 FROM main.sqlite_master WHERE name IN ('MailTextIndex', 'TextVocab')");
    if (!fts.Step()) return;
  }
  ctx.Changing();
  if (DropTextIndex(ctx.db)) BuildTextIndex(ctx.db);
}

using TMigration = void (*)(TUpgradeContext&);
constexpr TMigration kMigrations[] = {Migration1, Migration2, Migration3, Migration4};

}  // namespace

std::span<const TColumnDef> StoreColumns(TStoreFile f) {
  switch (f) {
    case TStoreFile::Support: return kSupportColumns;
    case TStoreFile::Mail: return kMailColumns;
    case TStoreFile::Attachments: return kAttachmentColumns;
  }
  return {};
}

const char* StorePrimaryOrder(TStoreFile f) {
  switch (f) {
    case TStoreFile::Support: return "RecType DESC, Folder DESC, ParentKey DESC, SortOrder DESC, RecKey DESC";
    case TStoreFile::Mail: return "RecType DESC, Folder DESC, ParentKey DESC, CreateDateTime DESC, RecKey DESC";
    case TStoreFile::Attachments: return "RecType, MsgKey, AttachKey";
  }
  return "";
}

int StoreBlobBlockSize(TStoreFile f) { return f == TStoreFile::Mail ? 256 : 512; }

int CurrentStoreSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

void CreateStoreTables(const std::string& dataDir, IStoreKeyProvider& keys) {
  TStoreDb db(dataDir, keys, TStoreDb::TOpenMode::CreateMissing);
  TStoreTransaction t(db);
  int created = 0;
  for (TStoreFile f : kAllStoreFiles) {
    if (db.TableExists(f)) continue;
    CreateTable(db, f);
    ++created;
  }
  // A new store is current; tables added to an older one are brought up to
  // date by UpgradeStore.
  // A new store has the text index from the start.
  if (created == static_cast<int>(std::size(kAllStoreFiles))) {
    CreateTextIndex(db);
    db.SetUserVersion(TStoreFile::Support, CurrentStoreSchemaVersion());
  }
  t.Commit();
}

std::vector<std::string> RestoreMissingIndexes(TStoreDb& db) {
  std::vector<std::string> added;
  for (TStoreFile f : kAllStoreFiles) {
    if (!db.TableExists(f)) continue;
    if (f != TStoreFile::Attachments && !db.IndexExists(f, PrimaryIndexName(f))) {
      AddPrimaryIndex(db, f);
      added.push_back(PrimaryIndexName(f));
    }
    for (const TIndexDef& index : NamedIndexes(f)) {
      if (db.IndexExists(f, index.name)) continue;
      AddIndex(db, f, index);
      added.push_back(index.name);
    }
  }
  return added;
}

bool UpgradeStore(TStoreDb& db, const TLabel& label) {
  TUpgradeContext ctx{db, label};
  try {
    const int version = std::min(CurrentStoreSchemaVersion(), db.UserVersion());
    for (int next = version + 1; next <= CurrentStoreSchemaVersion(); ++next) {
      // One transaction per migration; each also checks what is there.
      TStoreTransaction t(db);
      kMigrations[next - 1](ctx);
      db.SetUserVersion(TStoreFile::Support, next);
      t.Commit();
    }
  } catch (const EVelmor&) {
    throw EStoreError(kUpgradeFailedText, "UpgradeStore");
  }
  return ctx.changed;
}

}  // namespace velmor
