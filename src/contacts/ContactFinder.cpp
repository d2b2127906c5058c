#include "contacts/ContactFinder.h"

#include "contacts/Contacts.h"
#include "mime/Addresses.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

namespace velmor {

namespace {

// The short label columns hold the first 30 characters of FullName and
// EMailAccount; a longer text goes on in AddInfo.
constexpr int64_t kLabelSize = 30;

// The contacts of one folder in list order that may match: one range scan of
// the primary index. The test runs on the short label columns in the engine
// (ASCII lower(), like LowerAscii), so only contacts whose label holds the
// typed text, or whose label is full and may go on in AddInfo, come back,
// with every column; they are then tested on their whole fields. With both
// texts empty every contact of the folder comes back.
constexpr const char* kMaybeMatchingWhere =
    " FROM main.Support WHERE RecType = 40 AND Folder = ?1 AND ((?2 = '' AND ?3 = '') OR "
    "(?2 <> '' AND (instr(lower(bFirstLabel0), ?2) > 0 OR length(bFirstLabel0) >= ?4)) OR "
    "(?3 <> '' AND (instr(lower(bSecLabel1), ?3) > 0 OR length(bSecLabel1) >= ?4))) "
    "ORDER BY RecType DESC, Folder DESC, ParentKey DESC, SortOrder DESC, RecKey DESC";

// The select of every column of the contacts table, in the table's order
// (constant column names only).
std::string MaybeMatchingSql(const TMTable& t) {
  std::string sql = "SELECT RecKey";
  for (int c = 0; c < t.ColumnCount(); ++c) sql += std::string(", ") + t.Column(c).name;
  return sql + kMaybeMatchingWhere;
}

}  // namespace

TContactFinder::TContactFinder(TStoreDb& db)
    : db_(db), contacts_(std::make_unique<TMTable>(db, TStoreFile::Support, rtContact, rtContact)) {
  DeclareContactFields(*contacts_);
  contacts_->OpenUnpositioned();
  sql_ = MaybeMatchingSql(*contacts_);
}

TContactFinder::~TContactFinder() = default;

void TContactFinder::FindCandidates(int64_t mailFolder, std::string_view typed, TStringList& results) {
  if (Trim(typed).empty()) return;
  for (const TContactHit& hit : FindContacts(mailFolder, typed)) results.push_back(FormatAddress(hit.fullName, hit.account));
}

std::vector<TContactHit> TContactFinder::FindContacts(int64_t mailFolder, std::string_view typed) {
  const TAddressEntry entry = ParseAddressEntry(typed, 0);
  const std::string name = LowerAscii(Trim(entry.name));
  const std::string address = LowerAscii(Trim(entry.address));
  std::vector<TContactHit> results;
  if ((name.empty() && address.empty()) && !Trim(typed).empty()) return results;  // only separators typed
  if (mailFolder != kInFolderKey) {
    const int64_t own = ContactsFolderOf(db_, mailFolder);
    if (own != 0 && own != kContactsFolderKey) SearchFolder(own, name, address, results);
  }
  SearchFolder(kContactsFolderKey, name, address, results);
  return results;
}

void TContactFinder::SearchFolder(int64_t contactsFolder, const std::string& name, const std::string& address,
                                  std::vector<TContactHit>& results) {
  TStoreStatement& maybe = db_.Cached(sql_.c_str());
  maybe.Bind(1, contactsFolder).BindText(2, name).BindText(3, address).Bind(4, kLabelSize);
  std::vector<std::pair<int64_t, std::vector<TValue>>> rows;
  while (maybe.Step()) {
    std::vector<TValue> row(static_cast<size_t>(contacts_->ColumnCount()));
    for (int c = 0; c < contacts_->ColumnCount(); ++c)
      row[static_cast<size_t>(c)] = ColumnValue(maybe, c + 1, contacts_->Column(c).type);
    rows.emplace_back(maybe.Int(0), std::move(row));
  }
  maybe.Reset();  // no read snapshot is held while the rows are tested
  const bool all = name.empty() && address.empty();
  for (auto& [key, row] : rows) {
    contacts_->Adopt(key, std::move(row));
    const std::string fullName = contacts_->FieldByName(fld::FullName).AsString();
    const std::string account = contacts_->FieldByName(fld::EMailAccount).AsString();
    const bool hit = all || (!name.empty() && LowerAscii(fullName).find(name) != std::string::npos) ||
                     (!address.empty() && LowerAscii(account).find(address) != std::string::npos);
    if (hit) results.push_back({key, contactsFolder, fullName, account});
  }
}

}  // namespace velmor
