/*
 * Supplies the texts of the contacts and rules lists on top of the record list model. Contacts and
 * Rules pick the column layout, the record fields shown and the drag MIME type. data takes a row's
 * key from its tree row and its display texts from Texts, which positions the set on the key and
 * caches one string per field.
 */
#include "ui/lists/SupportListModel.h"

#include "store/FieldNames.h"
#include "store/FolderTree.h"

namespace velmor::ui::lists {

namespace {
// Rows whose texts are kept; more are read again from the set when shown.
constexpr size_t kTextCacheLimit = 4096;
}  // namespace

TSupportListModel* TSupportListModel::Contacts(TMFolderTree& set, QObject* parent) {
  return new TSupportListModel(set, ContactsLayoutSet(), {fld::FullName, fld::EMailAccount}, kContactKeysMime, parent);
}

TSupportListModel* TSupportListModel::Rules(TMFolderTree& set, QObject* parent) {
  return new TSupportListModel(set, RulesLayoutSet(), {fld::Title}, kRuleKeysMime, parent);
}

TSupportListModel::TSupportListModel(TMFolderTree& set, const TColLayoutSet& columns, std::vector<const char*> fields,
                                     const char* keysMime, QObject* parent)
    : TRecordListModel(set, static_cast<int>(columns.columns.size()), keysMime, parent),
      columns_(columns),
      fields_(std::move(fields)) {
  // Starts on the folder the set is already on.
  SetFolder(set_.GetFolder());
}

const QStringList* TSupportListModel::Texts(int64_t key) const {
  auto it = texts_.find(key);
  if (it != texts_.end()) return &it->second;
  if (!set_.Locate(key)) return nullptr;
  // The cache is emptied whole at the limit: the 4097th distinct key read starts it afresh with
  // one entry.
  if (texts_.size() >= kTextCacheLimit) texts_.clear();
  QStringList texts;
  for (const char* field : fields_) texts << QString::fromStdString(set_.FieldByName(field).AsString());
  return &texts_.emplace(key, std::move(texts)).first->second;
}

QVariant TSupportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int64_t key = RowOf(index)->key;
  if (role == KeyRole) return static_cast<qlonglong>(key);
  if (role != Qt::DisplayRole) return {};
  const QStringList* texts = Texts(key);
  // A key that is not found, or a column past the fields, shows empty.
  if (!texts || index.column() >= texts->size()) return {};
  return texts->at(index.column());
}

QVariant TSupportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(columns_.columns.size())) return {};
  return tr(columns_.columns[static_cast<size_t>(section)].caption);
}

}  // namespace velmor::ui::lists
