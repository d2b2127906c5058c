#include "store/FolderMail.h"

#include "platform/EVelmor.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <string>

namespace velmor {

namespace {

// The statement's text for a shape: constant pieces only; every value is a
// bound parameter (?1 record type, ?2 folder, ?3/?4 date bounds or NULL,
// ?5 the checksum).
std::string FolderMailSql(int checksum, TFolderMailOrder order) {
  std::string sql = std::string("SELECT RecKey FROM ") + StoreSchemaName(TStoreFile::Mail) + "." +
                    StoreTableName(TStoreFile::Mail) +
                    " WHERE RecType = ?1 AND Folder = ?2"
                    " AND (?3 IS NULL OR SendDateTime >= ?3) AND (?4 IS NULL OR SendDateTime <= ?4)";
  if (checksum == 1) sql += " AND CRCMsgID = ?5";
  if (checksum == 2) sql += " AND CRCSubject = ?5";
  sql += " ORDER BY ";
  sql += order == TFolderMailOrder::Stored ? "RecKey" : StorePrimaryOrder(TStoreFile::Mail);
  return sql;
}

}  // namespace

TFolderMail::TFolderMail(TStoreDb& db) : db_(db) {}

TFolderMail::~TFolderMail() = default;

TStoreStatement& TFolderMail::Prepared(const TFolderMailFilter& filter) {
  if (filter.crcMsgId && filter.crcSubject)
    throw EVelmor("Cannot list the folder's mail", "Only one checksum can narrow the list.", "TFolderMail");
  const int checksum = filter.crcMsgId ? 1 : filter.crcSubject ? 2 : 0;
  const int slot = checksum * 2 + (filter.order == TFolderMailOrder::Stored ? 0 : 1);
  std::unique_ptr<TStoreStatement>& st = statements_[slot];
  if (!st) st = std::make_unique<TStoreStatement>(db_, FolderMailSql(checksum, filter.order));
  st->Reset();
  return *st;
}

void TFolderMail::ForEach(int64_t folder, const TFolderMailFilter& filter, const std::function<bool(int64_t)>& fn) {
  TStoreStatement& st = Prepared(filter);
  st.Bind(1, static_cast<int64_t>(rtMail)).Bind(2, folder);
  if (filter.sentFrom) st.Bind(3, *filter.sentFrom);
  if (filter.sentTo) st.Bind(4, *filter.sentTo);
  if (filter.crcMsgId) st.Bind(5, static_cast<int64_t>(*filter.crcMsgId));
  if (filter.crcSubject) st.Bind(5, static_cast<int64_t>(*filter.crcSubject));
  // The statement is free again however the walk ends.
  struct TResetOnExit {
    TStoreStatement& st;
    ~TResetOnExit() { st.Reset(); }
  } reset{st};
  while (st.Step())
    if (!fn(st.Int(0))) break;
}

std::vector<int64_t> TFolderMail::Keys(int64_t folder, const TFolderMailFilter& filter) {
  std::vector<int64_t> keys;
  ForEach(folder, filter, [&](int64_t key) {
    keys.push_back(key);
    return true;
  });
  return keys;
}

std::optional<TMailFolderKind> MailFolderKindOf(TStoreDb& db, int64_t folder) {
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtBinFolder);
  folders.OpenUnpositioned();
  if (!folders.Locate(folder)) return std::nullopt;
  return folders.FieldByName(fld::RecType).AsInteger() == rtBinFolder ? TMailFolderKind::Bin : TMailFolderKind::Mail;
}

std::vector<int64_t> MailKeysOfFolder(TStoreDb& db, int64_t folder, const TFolderMailFilter& filter) {
  return TFolderMail(db).Keys(folder, filter);
}

}  // namespace velmor
